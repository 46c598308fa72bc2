// The interface language: the automatic choice, the English translation's completeness, Qt's own
// texts in either language, and the window shown in English.
#include "app_support.h"
#include "common/language.h"
#include "settings/widgets/settings_dialog.h"
#include "settings/settings_store.h"
#include "ui/list_views.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

using namespace quillfern;
using test::AppHarness;

Q_DECLARE_METATYPE(quillfern::LanguageChoice)
Q_DECLARE_METATYPE(quillfern::Language)

namespace {

// Chinese characters and the full-width punctuation that goes with them.
const QRegularExpression kChinese(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));

struct Entry {
    QString context;
    QString source;
    QString translation;
    QString type;  // "unfinished", "vanished", "obsolete" or empty
};

QList<Entry> read_ts(const QString& path) {
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            Entry entry{context, {}, {}, {}};
            while (xml.readNextStartElement()) {
                if (xml.name() == u"source") {
                    entry.source = xml.readElementText();
                } else if (xml.name() == u"translation") {
                    entry.type = xml.attributes().value(QStringLiteral("type")).toString();
                    entry.translation = xml.readElementText();
                } else {
                    xml.skipCurrentElement();
                }
            }
            entries.append(entry);
        }
    }
    return entries;
}

QStringList placeholders(const QString& text) {
    QStringList found;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text)) found.append(m.captured());
    found.sort();
    return found;
}

// Every text a widget shows: its text, placeholder, tooltip, title and column headings.
QStringList shown_texts(const QWidget* top) {
    QStringList texts{top->windowTitle()};
    QList<const QWidget*> widgets{top};
    for (const QWidget* w : top->findChildren<QWidget*>()) widgets.append(w);
    for (const QWidget* w : widgets) {
        if (!w->isVisibleTo(top) && w != top) continue;
        texts << w->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        if (const auto* entry = qobject_cast<const QLineEdit*>(w)) texts << entry->placeholderText();
        if (const auto* header = qobject_cast<const QHeaderView*>(w); header && header->model()) {
            for (int i = 0; i < header->count(); ++i) texts << header->model()->headerData(i, header->orientation()).toString();
        }
    }
    texts.removeAll(QString());
    return texts;
}

QStringList chinese_among(const QStringList& texts) {
    QStringList found;
    for (const QString& text : texts) {
        if (text.contains(kChinese)) found.append(text);
    }
    return found;
}

}  // namespace

class TestLanguage final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { install_translation(Language::Chinese); }

    void the_automatic_choice_follows_the_system_data() {
        QTest::addColumn<LanguageChoice>("choice");
        QTest::addColumn<QString>("locale");     // LANG
        QTest::addColumn<QString>("languages");  // LANGUAGE
        QTest::addColumn<Language>("shown");
        const auto automatic = LanguageChoice::Automatic;
        QTest::newRow("zh_CN") << automatic << "zh_CN.UTF-8" << "" << Language::Chinese;
        QTest::newRow("zh_TW") << automatic << "zh_TW.UTF-8" << "" << Language::Chinese;
        QTest::newRow("en_US") << automatic << "en_US.UTF-8" << "" << Language::English;
        QTest::newRow("de_DE") << automatic << "de_DE.UTF-8" << "" << Language::English;
        QTest::newRow("C") << automatic << "C" << "" << Language::Chinese;
        QTest::newRow("C.UTF-8") << automatic << "C.UTF-8" << "" << Language::Chinese;
        QTest::newRow("POSIX") << automatic << "POSIX" << "" << Language::Chinese;
        QTest::newRow("unset") << automatic << "" << "" << Language::Chinese;
        QTest::newRow("LANGUAGE first") << automatic << "en_US.UTF-8" << "zh_CN:en_US" << Language::Chinese;
        QTest::newRow("LANGUAGE English first") << automatic << "zh_CN.UTF-8" << "en_GB:zh_CN" << Language::English;
        QTest::newRow("C ignores LANGUAGE") << automatic << "C" << "de_DE" << Language::Chinese;
        QTest::newRow("zh-Hans") << automatic << "de_DE" << "zh-Hans-CN" << Language::Chinese;
        QTest::newRow("zu is not zh") << automatic << "zu_ZA.UTF-8" << "" << Language::English;
        QTest::newRow("chosen Chinese") << LanguageChoice::Chinese << "en_US.UTF-8" << "" << Language::Chinese;
        QTest::newRow("chosen English") << LanguageChoice::English << "C" << "" << Language::English;
    }
    void the_automatic_choice_follows_the_system() {
        QFETCH(LanguageChoice, choice);
        QFETCH(QString, locale);
        QFETCH(QString, languages);
        QFETCH(Language, shown);
        // As the process reads them, so the environment's rules are checked too.
        test::ScopedEnv all("LC_ALL", std::nullopt);
        test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
        test::ScopedEnv lang("LANG", locale.isEmpty() ? std::nullopt : std::optional<QByteArray>(locale.toUtf8()));
        test::ScopedEnv language("LANGUAGE", languages.isEmpty() ? std::nullopt : std::optional<QByteArray>(languages.toUtf8()));
        QCOMPARE(choose_language(choice, system_language_environment()), shown);
    }

    // Every entry translated, into English only, with the same placeholders and line breaks; and
    // every text in the code has its entry (a text added without refreshing the file fails here).
    void the_english_translation_is_complete() {
        const QList<Entry> entries = read_ts(test::source_path(QStringLiteral("translations/quillfern_en.ts")));
        QVERIFY(entries.size() > 300);
        QSet<QPair<QString, QString>> translated;
        QStringList faults;
        for (const Entry& e : entries) {
            const QString where = e.context + QStringLiteral(": ") + e.source.left(40);
            if (!e.type.isEmpty() || e.translation.isEmpty()) faults << QStringLiteral("unfinished (%1) %2").arg(e.type, where);
            if (e.translation.contains(kChinese)) faults << QStringLiteral("Chinese left: ") + where;
            if (placeholders(e.source) != placeholders(e.translation)) faults << QStringLiteral("placeholders differ: ") + where;
            if (e.source.count(u'\n') != e.translation.count(u'\n')) faults << QStringLiteral("line breaks differ: ") + where;
            translated.insert({e.context, e.source});
        }

        QTemporaryDir scan;
        const QString fresh = scan.filePath(QStringLiteral("scan.ts"));
        QProcess lupdate;
        lupdate.start(QStringLiteral(QUILLFERN_LUPDATE), {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                                                       QStringLiteral("-I"), test::source_path(QStringLiteral("src")),
                                                       test::source_path(QStringLiteral("src")), QStringLiteral("-ts"), fresh});
        QVERIFY(lupdate.waitForFinished(60000));
        QCOMPARE(lupdate.exitCode(), 0);
        const QList<Entry> in_code = read_ts(fresh);
        QVERIFY(in_code.size() > 300);
        for (const Entry& e : in_code) {
            if (!translated.contains({e.context, e.source})) faults << QStringLiteral("not in the .ts file: %1: %2").arg(e.context, e.source);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // Qt's own texts (the file dialog, the standard buttons, an entry's context menu) are in the
    // interface's language too.
    void qt_s_own_texts_follow_the_language_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QStringList>("texts");  // look in, file name, save, cancel, copy
        QTest::newRow("Chinese") << Language::Chinese
                                 << QStringList{"查找范围：", "文件名称(&N)：", "保存(&S)", "取消", "复制(&C)"};
        QTest::newRow("English") << Language::English << QStringList{"Look in:", "File &name:", "&Save", "Cancel", "&Copy"};
    }
    void qt_s_own_texts_follow_the_language() {
        QFETCH(Language, language);
        QFETCH(QStringList, texts);
        QVERIFY(install_translation(language));
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        QStringList shown;
        for (const char* name : {"lookInLabel", "fileNameLabel"}) {
            const auto* label = files.findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY(label);
            shown << label->text();
        }
        const auto* box = files.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        shown << box->button(QDialogButtonBox::Save)->text() << box->button(QDialogButtonBox::Cancel)->text();
        QLineEdit entry;
        entry.setText(QStringLiteral("text"));
        entry.selectAll();
        std::unique_ptr<QMenu> menu(entry.createStandardContextMenu());
        QString copy;
        // The action that names the copy shortcut after its text.
        const QString copy_keys = u'\t' + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
        for (const QAction* action : menu->actions()) {
            if (action->text().endsWith(copy_keys)) copy = action->text().chopped(copy_keys.size());
        }
        shown << copy;
        QCOMPARE(shown, texts);
    }

    // Chosen in the settings dialog, kept in the settings file, and both programs start in it.
    void the_settings_dialog_keeps_the_choice() {
        AppHarness h;
        // Start-up's app list fails (nothing answers there); its dialog comes and goes first.
        QVERIFY(h.dialogs().wait_for_count(1, 10000));
        auto choose = [&h](const QString& item) {
            const int before = static_cast<int>(h.dialogs().seen().size());
            QString shown;
            h.dialogs().handle([&shown, item](QDialog* d) {
                auto* dialog = qobject_cast<ui::SettingsDialog*>(d);
                shown = dialog->language_choice()->currentText();
                dialog->language_choice()->setCurrentText(item);
                QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
            });
            h.app()->configure_server();
            // A save reloads the app list, which fails here again with its dialog.
            h.dialogs().wait_for_count(before + 2, 10000);
            return shown;
        };
        const auto settings = [&h] {
            QFile file(h.settings_path());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(choose(QStringLiteral("English")), QStringLiteral("自动 / Automatic"));
        QVERIFY(settings().endsWith(",\n  \"language\": \"en\"\n}"));
        QCOMPARE(startup_language(h.app_dir()), Language::English);
        QCOMPARE(choose(QStringLiteral("中文")), QStringLiteral("English"));
        QCOMPARE(startup_language(h.app_dir()), Language::Chinese);
        QCOMPARE(choose(QStringLiteral("自动 / Automatic")), QStringLiteral("中文"));
        QVERIFY(!settings().contains("\"language\""));
    }

    // The window in English: its buttons, headings and tooltips, its log lines with their values,
    // a dialog and an explained hdc error; then the settings dialog.
    void the_window_speaks_english() {
        QVERIFY(install_translation(Language::English));
        AppHarness::Options options;
        options.device_config = "{}";
        AppHarness h(options);
        ModernDesignInstaller* app = h.app();
        // Start-up's app list fails (nothing answers there): an error dialog in English.
        QVERIFY(h.dialogs().wait_for_count(1, 10000));
        QCOMPARE(h.dialogs().seen().first().title, QStringLiteral("Error"));
        QVERIFY2(h.dialogs().seen().first().message.startsWith(QStringLiteral("Cannot connect to the server: ")),
                 qPrintable(h.dialogs().seen().first().message));
        QCOMPARE(h.dialogs().seen().first().buttons, QStringList{QStringLiteral("OK")});
        QTRY_COMPARE(app->status_text->text(), QStringLiteral("HDC connected"));

        QCOMPARE(app->install_button->text(), QStringLiteral("🚀 Install selected"));
        QCOMPARE(app->uninstall_button->text(), QStringLiteral("🗑️ Uninstall"));
        // The tools share one row of the control panel: each shows its whole text.
        QCOMPARE(app->app_log_button->text(), QStringLiteral("📜 App log"));
        for (QPushButton* tool : {app->app_log_button.data(), app->screenshot_button.data(), app->report_button.data(), app->fault_logs_button.data()}) {
            QVERIFY2(tool->width() >= tool->sizeHint().width(), qPrintable(tool->text()));
        }
        QCOMPARE(app->version_tree->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Released"));
        QVERIFY(h.log_messages().contains(QStringLiteral("✅ HDC tool works: Ver: 3.2.0f")));
        const QStringList on_screen = shown_texts(h.root());
        QVERIFY(on_screen.contains(QStringLiteral("💻 Console output")));
        QVERIFY2(chinese_among(on_screen).isEmpty(), qPrintable(chinese_among(on_screen).join(u'\n')));
        QVERIFY2(chinese_among(h.log_messages()).isEmpty(), qPrintable(chinese_among(h.log_messages()).join(u'\n')));

        // An app the device does not have: hdc's answer explained in English.
        app->current_app = nlohmann::json{{"id", 7}, {"name", "Weather"}, {"bundle_name", "com.example.weather"}};
        QTest::mouseClick(app->uninstall_button, Qt::LeftButton);
        QTRY_COMPARE(h.dialogs().seen().last().title, QStringLiteral("Uninstall failed"));
        QVERIFY2(h.dialogs().seen().last().message.startsWith(
                     QStringLiteral("Could not uninstall the app:\nUninstall failed: the app is not installed on the device.\n\n")),
                 qPrintable(h.dialogs().seen().last().message));
        QVERIFY(h.log_messages().contains(QStringLiteral("🗑️ Uninstalling app: Weather")));

        QStringList settings_texts;
        QStringList languages;
        h.dialogs().handle([&](QDialog* d) {
            auto* dialog = qobject_cast<ui::SettingsDialog*>(d);
            settings_texts = shown_texts(dialog);
            for (int i = 0; i < dialog->language_choice()->count(); ++i) languages << dialog->language_choice()->itemText(i);
            QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
        });
        app->configure_server();
        QCOMPARE(settings_texts.first(), QStringLiteral("Settings"));
        QVERIFY(settings_texts.contains(QStringLiteral("A new language takes effect when Quillfern starts again.")));
        QCOMPARE(languages, (QStringList{QStringLiteral("自动 / Automatic"), QStringLiteral("中文"), QStringLiteral("English")}));
        // The setting is named in both languages and each language in its own; nothing else is Chinese.
        settings_texts.removeAll(QStringLiteral("🌍 界面语言 / Language:"));
        settings_texts.removeAll(QStringLiteral("自动 / Automatic"));
        QVERIFY2(chinese_among(settings_texts).isEmpty(), qPrintable(chinese_among(settings_texts).join(u'\n')));
    }
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
