#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The names QML needs of the dialog catalogue and the languages: the QML module's singleton
// Catalogue. Lookups as DialogSpec's: an unknown name or id gives 0 or an empty text.
class DialogCatalogue : public QObject
{
    Q_OBJECT

public:
    static DialogCatalogue* instance();

    /// The id of the intent group of that name ("INTENTGROUP_PHONE"), 0 when there is none.
    Q_INVOKABLE int intentGroup(const QString& name) const;
    /// The name of the intent group of that id, empty when there is none.
    Q_INVOKABLE QString intentGroupName(int id) const;
    /// The name of the intent of that id ("INTENT_Phone_DialByContact"), empty when there is none.
    Q_INVOKABLE QString intentName(int id) const;
    /// The id of the intent of that name, 0 when there is none.
    Q_INVOKABLE int intent(const QString& name) const;
    /// The name of the slot of that id ("RECOG_SLOT_Com_ContactName"), empty when there is none.
    Q_INVOKABLE QString slotName(int id) const;
    /// The Language number of an ISO code ("en_US"); 255 (none) for any other text.
    Q_INVOKABLE int language(const QString& code) const;
    /// The ISO code of a Language number ("en_US"), empty for none and unknown numbers.
    Q_INVOKABLE QString languageCode(int language) const;
    /// Every language code the catalogue knows, ascending by number; never the placeholder
    /// "00_00". What a server runs is a few of them: see SpeechService's lists.
    Q_INVOKABLE QStringList languageCodes() const;
};
