#pragma once

#include "speech/kovspeech_export.h"

#include "core/promptdata.h"

#include <QObject>
#include <QString>
#include <QStringList>

/// \file
/// The interface of the host's off-board speech synthesiser.
/// \ingroup kov_speech

/// Implemented by the host: splits an off-board prompt into chunks and synthesises one WAV file
/// per chunk. Its signals are expected in the prompter's thread.
///
/// Protocol: synthesize() once per prompt; splittingFinished() once with every chunk text, before
/// any chunk report; singleChunkFinished() for each chunk when its file is written, in any order;
/// stopSynthesis() when the prompt has ended, after which no chunk reports are wanted.
/// The prompter removes each chunk's WAV file when the prompt has ended.
/// The host creates it and hands it to the Prompter, which owns it from then on.
/// \ingroup kov_speech
class KOVSPEECH_EXPORT OffboardSynthesizerInterface : public QObject
{
    Q_OBJECT

public:
    /// An interface object with the given parent (the Prompter deletes it all the same).
    explicit OffboardSynthesizerInterface(QObject* parent = nullptr);
    /// Destroys the object.
    ~OffboardSynthesizerInterface() override;

public Q_SLOTS:
    /// Starts splitting and synthesising one prompt.
    ///
    /// `isDeleteNeeded` is the prompt's own flag, handed on unchanged.
    virtual void synthesize(const PromptData& prompt, bool isDeleteNeeded) = 0;
    /// The prompt has ended: no further chunk reports are wanted.
    virtual void stopSynthesis() = 0;

Q_SIGNALS:
    /// The chunk texts in playing order.
    void splittingFinished(QStringList chunks);
    /// The WAV file of the chunk at `index` (zero-based) is ready at `chunk`.
    ///
    /// An index outside the chunks is ignored with a warning.
    void singleChunkFinished(QString chunk, int index);

protected:
    /// Kept for a virtual function a later release adds without changing the virtual table (the
    /// release names each `id` and what `data` points to); does nothing for an unknown `id`. A
    /// subclass that overrides it passes every id it does not know to its base class.
    virtual void virtual_hook(int id, void* data);
};
