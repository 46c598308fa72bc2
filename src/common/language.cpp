#include "common/language.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

#include <memory>

namespace quillfern {
namespace {

bool is_chinese(const QString& language) {
    return language.startsWith(u"zh", Qt::CaseInsensitive) && (language.size() == 2 || !language.at(2).isLetter());
}

}  // namespace

QString language_choice_key(LanguageChoice choice) {
    switch (choice) {
        case LanguageChoice::Chinese: return QStringLiteral("zh");
        case LanguageChoice::English: return QStringLiteral("en");
        case LanguageChoice::Automatic: break;
    }
    return {};
}

LanguageChoice language_choice_from_key(const QString& key) {
    if (key == u"zh") return LanguageChoice::Chinese;
    if (key == u"en") return LanguageChoice::English;
    return LanguageChoice::Automatic;
}

LanguageEnvironment system_language_environment() {
    LanguageEnvironment environment;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The order gettext reads them in; LANGUAGE lists the interface languages by preference.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        environment.messages_locale = qEnvironmentVariable(name);
        if (!environment.messages_locale.isEmpty()) break;
    }
    environment.ui_languages = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    if (environment.ui_languages.isEmpty() && !environment.messages_locale.isEmpty()) {
        environment.ui_languages = {environment.messages_locale};
    }
#else
    const QLocale system = QLocale::system();
    environment.messages_locale = system.name();
    environment.ui_languages = system.uiLanguages();
#endif
    return environment;
}

Language choose_language(LanguageChoice choice, const LanguageEnvironment& environment) {
    if (choice == LanguageChoice::Chinese) return Language::Chinese;
    if (choice == LanguageChoice::English) return Language::English;
    // "C.UTF-8" and "POSIX" are no one's language: the program's own texts show.
    const QString locale = environment.messages_locale.section(u'.', 0, 0).section(u'@', 0, 0);
    if (locale.isEmpty() || locale == u"C" || locale == u"POSIX") return Language::Chinese;
    const QString first = environment.ui_languages.value(0, environment.messages_locale);
    return is_chinese(first) ? Language::Chinese : Language::English;
}

bool install_translation(Language language) {
    // One translator for the process, replaced when a test switches languages. The program's own
    // texts are Chinese and need ours only for English; Qt's are English and need Qt's for Chinese.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    const QString file = language == Language::English ? QStringLiteral(":/i18n/quillfern_en.qm") : QStringLiteral(":/i18n/qtbase_zh_CN.qm");
    if (!translator->load(file)) return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

}  // namespace quillfern
