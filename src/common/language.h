#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillfern {

// The "界面语言 / Language" setting.
enum class LanguageChoice { Automatic, Chinese, English };
// The language the texts are shown in; Chinese is the one the program is written in.
enum class Language { Chinese, English };

// The settings file's word for a choice ("zh", "en"; empty for automatic) and back. A word this
// build does not know reads as automatic.
QString language_choice_key(LanguageChoice choice);
LanguageChoice language_choice_from_key(const QString& key);

// What the system says about its language: the locale messages follow ("zh_CN.UTF-8", "C"; empty
// when unset) and the interface languages in the user's order ("en_GB", "zh_CN", ...).
struct LanguageEnvironment {
    QString messages_locale;
    QStringList ui_languages;
};
// On Linux and the like: LC_ALL, LC_MESSAGES or LANG, and LANGUAGE; elsewhere the system's own
// preferences.
LanguageEnvironment system_language_environment();

// Automatic gives Chinese when the locale is C or POSIX (or unset) or the first interface language
// is Chinese, and English otherwise.
Language choose_language(LanguageChoice choice, const LanguageEnvironment& environment);

// Puts the translation for `language` in front of every later tr(): ours for English, Qt's own
// (its dialogs, buttons and menus) for Chinese. False when the embedded translation cannot be
// loaded (the source texts show then).
bool install_translation(Language language);

}  // namespace quillfern
