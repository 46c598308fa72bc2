/*
 * Builds a modal dialog that edits a small set of settings and hands them back as one value. The
 * constructor fills the entries and choices from the values it is given and then sizes the dialog
 * to its contents and the screen. Nothing is stored here: choosing a folder, checking the HDC
 * address, warning and saving all go through the hooks, and each hook is tested for presence
 * before it is called. Save gathers the fields, checks them in order and closes only when the save
 * hook does not refuse; cancel closes without reading the fields.
 */
#include "settings/widgets/settings_dialog.h"

#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quillfern::ui {
namespace {

// Lower bounds in pixels for the fitted size. The height bound gives way to the screen cap in
// fitted_size, the width bound does not.
constexpr int kMinWidth = 620;
constexpr int kMinHeight = 520;

// The object name is part of the selector so that the border stays on the card itself: QLabel
// derives from QFrame, so a bare QFrame rule would also frame every label inside. Names must
// therefore differ between cards that are to look different.
QFrame* make_card(const Theme& theme, QWidget* parent, const QString& name) {
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; }")
                            .arg(name, theme.hex(QStringLiteral("bg_card")), theme.hex(QStringLiteral("border"))));
    return card;
}

QLabel* make_label(const Theme& theme, QWidget* parent, const QString& text, const QString& font_role,
                   const QString& color_role) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing the format, so characters such as < in a translated text
    // are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme.font(font_role));
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 0;")
                             .arg(theme.hex(color_role), theme.hex(QStringLiteral("bg_card"))));
    return label;
}

}  // namespace

// Raises the content size to the minimum, then limits the height to 85% of the screen, with the
// cap itself never under 300. The cap is applied last and wins over the minimum: on a screen 1080
// high it is 918, so content of 700 stays 700; on one 600 high it is 510, below the minimum of
// 520, and the dialog gets 510. The width has no upper limit.
QSize SettingsDialog::fitted_size(QSize content, int screen_height) {
    const int cap = std::max(300, static_cast<int>(screen_height * 0.85));
    return {std::max(kMinWidth, content.width()), std::min(std::max(kMinHeight, content.height()), cap)};
}

SettingsDialog::SettingsDialog(QWidget* main_window, const Theme& theme, const SettingsForm& values, Hooks hooks)
    : QDialog(main_window), theme_(theme), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("settings_dialog"));
    setWindowTitle(tr("设置"));
    setModal(true);
    fill_background(this, theme.color(QStringLiteral("bg_secondary")));
    // The masked key shows "*" for every character. Set before the entries exist: a line edit
    // takes its mask character when it is made, not when its own style sheet changes.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(24, 20, 24, 20);
    // With no automatic spacing, the gaps between the parts are exactly those added by hand below.
    content->setSpacing(0);

    auto* title = new QLabel(tr("⚙️ 设置"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme.font(QStringLiteral("title")));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.hex(QStringLiteral("text_primary"))));
    content->addWidget(title);
    content->addSpacing(16);

    QFrame* form = make_card(theme, this, QStringLiteral("settings_form"));
    auto* form_layout = new QVBoxLayout(form);
    form_layout->setContentsMargins(18, 16, 18, 16);
    form_layout->setSpacing(0);
    // Adds a label and, under it, the entry with its gap. A null entry adds the label and the 6 px
    // under it only, and gap_after is then ignored: the caller puts its own row there and the gap
    // after it.
    auto add_field = [&](const QString& label_text, QLineEdit* entry, int gap_after) {
        form_layout->addWidget(make_label(theme, form, label_text, QStringLiteral("body"), QStringLiteral("text_secondary")));
        form_layout->addSpacing(6);
        if (entry) {
            form_layout->addWidget(entry);
            form_layout->addSpacing(gap_after);
        }
    };
    server_ = new QLineEdit(values.server_base_url, form);
    server_->setObjectName(QStringLiteral("server_entry"));
    key_ = new QLineEdit(values.api_key, form);
    key_->setObjectName(QStringLiteral("api_key_entry"));
    // Only the display is masked; text() still returns the key itself, which save_config relies
    // on.
    key_->setEchoMode(QLineEdit::Password);
    dir_ = new QLineEdit(values.download_dir, form);
    dir_->setObjectName(QStringLiteral("download_dir_entry"));
    hdc_server_ = new QLineEdit(values.hdc_server, form);
    hdc_server_->setObjectName(QStringLiteral("hdc_server_entry"));
    hdc_server_->setPlaceholderText(tr("留空使用本机的 HDC，例如 192.168.1.20:8710, 192.168.1.21:8710"));
    // style_entry reads theme_, which the initializer list has already set.
    for (QLineEdit* entry : {server_, key_, dir_, hdc_server_}) style_entry(entry);
    add_field(tr("🌐 服务器地址:"), server_, 14);
    add_field(QStringLiteral("🔑 API Key:"), key_, 14);
    // The directory entry shares its line with the browse button, so only the label is added here.
    // In the row the entry has the stretch and takes the spare width.
    add_field(tr("📁 下载目录:"), nullptr, 0);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(dir_, 1);
    browse_ = new QPushButton(tr("浏览"), form);
    style_dialog_button(browse_, theme, DialogButtonLook::Secondary);
    row->addWidget(browse_);
    form_layout->addLayout(row);
    form_layout->addSpacing(14);
    add_field(tr("🔌 HDC 服务器:"), hdc_server_, 14);
    // The two choices side by side, each with its note under it: the dialog keeps its height.
    auto* choices_row = new QHBoxLayout();
    choices_row->setSpacing(18);
    // Builds one column: label, combo, wrapped note. The equal stretch factors share the row's
    // spare width evenly between the columns, and the stretch at the bottom keeps a column with a
    // shorter note aligned at the top.
    auto add_choice = [&](const QString& label_text, QComboBox* combo, const QString& note_text) {
        auto* column = new QVBoxLayout();
        column->setSpacing(0);
        column->addWidget(make_label(theme, form, label_text, QStringLiteral("body"), QStringLiteral("text_secondary")));
        column->addSpacing(6);
        column->addWidget(combo);
        column->addSpacing(4);
        QLabel* note = make_label(theme, form, note_text, QStringLiteral("small"), QStringLiteral("text_muted"));
        note->setWordWrap(true);
        column->addWidget(note);
        column->addStretch(1);
        choices_row->addLayout(column, 1);
    };
    new_builds_ = ui::form::make_combo(theme, form, false);
    new_builds_->setObjectName(QStringLiteral("new_build_choice"));
    QList<int> choices = {0, 1, 2, 5, 10, 15, 30, 60};
    // A number written into the file by hand is offered as it is.
    if (!choices.contains(values.new_build_check_minutes)) choices.append(values.new_build_check_minutes);
    // Puts an appended value in its place: 7 ends up between 5 and 10.
    std::sort(choices.begin(), choices.end());
    for (const int minutes : choices) {
        const QString text = minutes == 0 ? tr("关闭") : minutes == 1 ? tr("每分钟") : tr("每 %1 分钟").arg(minutes);
        // The number travels as item data, which save_config reads back, so the visible text can
        // be translated freely.
        new_builds_->addItem(text, minutes);
    }
    new_builds_->setCurrentIndex(std::max(0, new_builds_->findData(values.new_build_check_minutes)));
    add_choice(tr("🆕 新版本检查:"), new_builds_, tr("有新版本发布时提示，不会自动安装。"));
    language_ = ui::form::make_combo(theme, form, false);
    language_->setObjectName(QStringLiteral("language_choice"));
    language_->addItem(QStringLiteral("自动 / Automatic"), static_cast<int>(LanguageChoice::Automatic));
    language_->addItem(QStringLiteral("中文"), static_cast<int>(LanguageChoice::Chinese));
    language_->addItem(QStringLiteral("English"), static_cast<int>(LanguageChoice::English));
    // findData gives -1 for a value that has no item; the lower bound of 0 then selects the
    // automatic choice instead of leaving the combo without a selection.
    language_->setCurrentIndex(std::max(0, language_->findData(static_cast<int>(values.language))));
    // Named in both languages and each language in its own, so it can be found from either.
    add_choice(QStringLiteral("🌍 界面语言 / Language:"), language_, tr("更改界面语言后，重新启动 Quillfern 才会生效。"));
    form_layout->addLayout(choices_row);
    content->addWidget(form);
    content->addSpacing(14);

    QFrame* info = make_card(theme, this, QStringLiteral("settings_info"));
    auto* info_layout = new QVBoxLayout(info);
    info_layout->setContentsMargins(18, 14, 18, 14);
    QLabel* notes = make_label(theme, info,
                               tr("配置说明：\n• 服务器地址：提供应用和版本信息的API端点\n• API Key：SaaS系统认证密钥，由管理员分配\n"
                                  "• 下载目录：存储下载的HAP/HSP文件\n• 配置会自动保存，下次启动时加载\n"
                                  "• 必须确保服务器地址正确且可访问\n• 未设置API Key将无法访问受保护的API端点\n"
                                  "• HDC 服务器：设备连在另一台电脑上时填写 主机:端口（那台电脑运行 hdc -s 0.0.0.0:8710 -m），多台用逗号分隔"),
                               QStringLiteral("small"), QStringLiteral("text_muted"));
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_layout->addWidget(notes);
    content->addWidget(info);
    content->addSpacing(18);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    save_button_ = new QPushButton(tr("保存"), this);
    style_dialog_button(save_button_, theme, DialogButtonLook::Primary);
    cancel_ = new QPushButton(tr("取消"), this);
    style_dialog_button(cancel_, theme, DialogButtonLook::Secondary);
    buttons->addWidget(save_button_);
    buttons->addWidget(cancel_);
    content->addLayout(buttons);
    // Height beyond what the content needs, as when the minimum height applies, collects below the
    // buttons.
    content->addStretch(1);

    connect(browse_, &QPushButton::clicked, this, &SettingsDialog::browse_directory);
    connect(save_button_, &QPushButton::clicked, this, &SettingsDialog::save_config);
    connect(cancel_, &QPushButton::clicked, this, &SettingsDialog::cancel_config);

    const QScreen* screen = main_window && main_window->screen() ? main_window->screen() : QGuiApplication::primaryScreen();
    // sizeHint() is asked only now because it must cover all the widgets laid out above. The
    // screen is the main window's, else the primary one; with neither, a height of 1080 is
    // assumed, which caps the dialog at 918.
    const QSize size = fitted_size(sizeHint(), screen ? screen->geometry().height() : 1080);
    center_window(this, main_window, size.width(), size.height());
}

void SettingsDialog::style_entry(QLineEdit* entry) {
    // _style_entry_widget: flat entry on bg_primary with a 1 px ring in `border`, focused or not.
    entry->setFont(theme_.font(QStringLiteral("body")));
    entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " padding: 6px 4px; selection-background-color: %4; }")
                             .arg(theme_.hex(QStringLiteral("bg_primary")), theme_.hex(QStringLiteral("text_primary")),
                                  theme_.hex(QStringLiteral("border")), theme_.hex(QStringLiteral("hover"))));
}

// The chooser starts at the directory the hook reports, not at the text now in the entry. An empty
// answer leaves the entry as it was, and a chosen path only replaces its text: it is kept when the
// user saves.
void SettingsDialog::browse_directory() {
    if (!hooks_.choose_directory) return;
    const QString start = hooks_.stored_download_dir ? hooks_.stored_download_dir() : QString();
    const QString chosen = hooks_.choose_directory(this, start);
    if (chosen.isEmpty()) return;
    dir_->setText(chosen);
    dir_->setFocus();
}

// The first check that fails ends the attempt with the dialog still open and the entries as typed.
// The values are trimmed before the checks, so an entry of blanks counts as empty. The server
// address and the download directory are required; the API key may be empty.
void SettingsDialog::save_config() {
    const SettingsForm values{server_->text().trimmed(), key_->text().trimmed(), dir_->text().trimmed(),
                              hdc_server_->text().trimmed(), static_cast<LanguageChoice>(language_->currentData().toInt()),
                              new_builds_->currentData().toInt()};
    if (values.server_base_url.isEmpty()) {
        if (hooks_.warn) hooks_.warn(tr("警告"), tr("请输入有效的服务器地址"));
        return;
    }
    if (values.download_dir.isEmpty()) {
        if (hooks_.warn) hooks_.warn(tr("警告"), tr("请输入有效的下载目录"));
        return;
    }
    // An empty address skips the check because it stands for the local HDC. Without a validating
    // hook the text is accepted as typed.
    if (!values.hdc_server.isEmpty() && hooks_.valid_hdc_server && !hooks_.valid_hdc_server(values.hdc_server)) {
        if (hooks_.warn) {
            hooks_.warn(tr("警告"),
                        tr("HDC 服务器地址无效：%1\n\n请填写 主机:端口（例如 192.168.1.20:8710），多台机器用逗号分隔，"
                           "或留空使用本机的 HDC。")
                            .arg(values.hdc_server));
        }
        return;
    }
    // A false result keeps the dialog open, so the user can change the values and try again. With
    // no save hook the dialog closes as saved.
    if (hooks_.save && !hooks_.save(values)) return;
    // Set before accept(), which emits the dialog's closing signals, so that code run by them
    // already finds the flag set.
    saved_ = true;
    accept();
}

void SettingsDialog::cancel_config() { reject(); }

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
    // Escape and Return do not close the dialog: only its buttons and the close control do.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning here keeps the keys from QDialog's own handler, which would reject on Escape
        // and click the default button on Return or Enter. Accepting the event also stops it from
        // going on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quillfern::ui
