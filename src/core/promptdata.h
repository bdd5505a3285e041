#pragma once

/// \file
/// \brief Prompts, their modes and contexts, and branded sounds.
/// \ingroup kov_core

#include "core/kovcore_export.h"
#include "core/language.h"

#include <QDebug>
#include <QHash>
#include <QMetaType>
#include <QString>

/// How a prompt's text is to be used.
enum PromptMode : int {
    FilePrompt = 0,     ///< the path of a prompt file
    AudioPrompt = 1,    ///< the path of an audio file
    TextPrompt = 2,     ///< the text to be spoken
    OffboardPrompt = 3  ///< a text for the host's off-board synthesiser
};

/// The dialog situation a prompt is played in (0 to 19), passed through to the prompter. Only two
/// values mean something to the markup parser; the others are the prompter's business.
enum PromptContext : int {
    PromptContext_Default = 0,      ///< any ordinary dialog situation
    PromptContext_BrandSound = 10,  ///< the text is the id of a branded sound
    PromptContext_AppsMarkup = 19   ///< the text is apps-domain markup (may be off-board)
};

/// One prompt as the prompter plays it.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
class KOVCORE_EXPORT PromptData
{
public:
    /// An empty text prompt.
    PromptData() = default;
    /// A prompt of `text` used as `mode` says.
    PromptData(const QString& text, PromptMode mode);

    /// The largest prompt file read (a file named by the apps' markup holds one prompt's text).
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    /// Turns the host's prompt string with its markup tags into a prompt. Markup that matches no
    /// known form is spoken as plain text. Call from the host's event-loop thread.
    static PromptData parse(const QString& text, PromptContext context);

    /// True for an audio prompt naming an existing file with the suffix "mp3" (any case).
    bool isMp3ToWavConversionNeeded() const;

    /// Equal in every field.
    bool operator==(const PromptData& other) const;
    /// Different in any field.
    bool operator!=(const PromptData& other) const { return !(*this == other); }

    /// The prompt's text, or the file path, as mode says.
    QString text;
    /// How text is to be used.
    PromptMode mode = TextPrompt;
    Language language = Language_None; ///< of an off-board prompt given by markup
    QString genre;                     ///< genre attribute of an off-board prompt
    bool isDeleteNeeded = false;       ///< delete the audio file named by text after playing
};

Q_DECLARE_METATYPE(PromptData)
Q_DECLARE_METATYPE(PromptMode)
Q_DECLARE_METATYPE(PromptContext)

/// (Re)loads the table of branded sounds for `brand` from "<application dir>/../share/tts/common.json"
/// (below KOV_PLATFORM_ROOT when that is set, as every fixed path, see Kov::platformPath()) and
/// returns a copy of it. Each id is also stored with one trailing "."; a place marker ("%1")
/// in a file name is replaced by the brand in lower case. A missing or unreadable file (logged)
/// leaves the table empty. The table is kept between calls and not locked: call from the host's
/// event-loop thread.
KOVCORE_EXPORT QHash<QString, QString> loadBrandSounds(const QString& brand);
/// The audio file of a sound id, or an empty string; loads the table (brand "ZOK") when it is
/// empty. Call from the host's event-loop thread, as loadBrandSounds().
KOVCORE_EXPORT QString soundPath(const QString& id);

/// Writes the prompt's fields to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const PromptData& prompt);
/// Writes the prompt to a temporary debug stream (`qDebug() << prompt`).
inline QDebug operator<<(QDebug&& debug, const PromptData& prompt)
{
    debug << prompt;
    return std::move(debug);
}
