#pragma once

#include "core/kovcore_export.h"
#include "core/language.h"

#include <QDebug>
#include <QHash>
#include <QMetaType>
#include <QString>

// How a prompt's text is to be used.
enum PromptMode : int {
    FilePrompt = 0,     // the path of a prompt file
    AudioPrompt = 1,    // the path of an audio file
    TextPrompt = 2,     // the text to be spoken
    OffboardPrompt = 3  // a text for the host's off-board synthesiser
};

// The dialog situation a prompt is played in (0 to 19), passed through to the prompter. Only two
// values mean something to the markup parser; the others are the prompter's business.
enum PromptContext : int {
    PromptContext_Default = 0,
    PromptContext_BrandSound = 10,  // the text is the id of a branded sound
    PromptContext_AppsMarkup = 19   // the text is apps-domain markup (may be off-board)
};

// One prompt as the prompter plays it.
// A value: copied freely, owned by whoever holds it, usable from any thread.
class KOVCORE_EXPORT PromptData
{
public:
    PromptData() = default;
    PromptData(const QString& text, PromptMode mode);

    // The largest prompt file read (a file named by the apps' markup holds one prompt's text).
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // Turns the host's prompt string with its markup tags into a prompt. Markup that matches no
    // known form is spoken as plain text. Call from the host's event-loop thread.
    static PromptData parse(const QString& text, PromptContext context);

    // True for an audio prompt naming an existing file with the suffix "mp3" (any case).
    bool isMp3ToWavConversionNeeded() const;

    bool operator==(const PromptData& other) const;
    bool operator!=(const PromptData& other) const { return !(*this == other); }

    QString text;
    PromptMode mode = TextPrompt;
    Language language = Language_None; // of an off-board prompt given by markup
    QString genre;                     // genre attribute of an off-board prompt
    bool isDeleteNeeded = false;       // delete the audio file named by text after playing
};

Q_DECLARE_METATYPE(PromptData)
Q_DECLARE_METATYPE(PromptMode)
Q_DECLARE_METATYPE(PromptContext)

// (Re)loads the table of branded sounds for `brand` from "<application dir>/../share/tts/common.json"
// and returns a copy of it. Each id is also stored with one trailing ".".
KOVCORE_EXPORT QHash<QString, QString> loadBrandSounds(const QString& brand);
// The audio file of a sound id, or an empty string; loads the table (brand "ZOK") when it is empty.
KOVCORE_EXPORT QString soundPath(const QString& id);

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const PromptData& prompt);
inline QDebug operator<<(QDebug&& debug, const PromptData& prompt)
{
    debug << prompt;
    return std::move(debug);
}
