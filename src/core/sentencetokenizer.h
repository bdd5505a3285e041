#pragma once

/// \file
/// \brief Cutting prompt text into sentences for the synthesiser.
/// \ingroup kov_core

#include "core/kovcore_export.h"
#include "core/language.h"

#include <QString>
#include <QStringList>

/// Cuts prompt text into sentence-sized pieces that a synthesiser renders one after the other.
/// Pieces that are too short are joined to a neighbour, and every piece starts with the
/// text-to-speech control tags in force where it begins.
/// Static functions only; safe from any thread.
/// \ingroup kov_core
class KOVCORE_EXPORT SentenceTokenizer
{
public:
    /// Re-entrant: may run in several threads at once.
    static QStringList split(const QString& text, Language language);
};
