#pragma once

/// \file
/// The host's speech manager object, in the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"

#include <QObject>

#include <memory>

class Phonetizer;
class SpeechManagerPrivate;

/// The host's speech manager object, in our stand-in for libKovServices. Include as
/// "services/speechmanager.h".
///
/// It hands out the speech library's own Phonetizer: the one given with setPhonetizer() (not
/// owned; a QPointer, so a phonetizer deleted first reads as null), null by default. phonetizer()
/// may be called from any thread; what the caller then does with the phonetizer follows the
/// Phonetizer's own threading rules (its queue may be queried from any thread).
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT SpeechManager : public QObject
{
    Q_OBJECT

public:
    /// No phonetizer.
    explicit SpeechManager(QObject* parent = nullptr);
    ~SpeechManager() override;

    /// The phonetizer set with setPhonetizer(); null when none is set or it was deleted.
    Phonetizer* phonetizer() const;
    /// Hands out `phonetizer` from now on (not owned).
    void setPhonetizer(Phonetizer* phonetizer);

    /// How often phonetizer() was asked (tests).
    int phonetizerReads() const;

private:
    Q_DISABLE_COPY(SpeechManager)
    friend class SpeechManagerPrivate;
    std::unique_ptr<SpeechManagerPrivate> const d;
};
