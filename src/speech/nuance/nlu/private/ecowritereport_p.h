#pragma once

#include "speech/kovspeech_export.h"

#include <QString>

// Takes over the report of a failed vocabulary file write for a caller that tells its own host
// (the recognizer's error()): while one lives on a thread, the file writers of that thread hand
// it the reason instead of logging it, so that one fault gives one message, and the caller's
// text names the file and why it failed. Lives on the stack of one call; nested reports each
// take the failures made while they are the innermost.
class KOVSPEECH_AUTOTEST_EXPORT EcoWriteReport
{
public:
    EcoWriteReport();
    ~EcoWriteReport();

    EcoWriteReport(const EcoWriteReport&) = delete;
    EcoWriteReport& operator=(const EcoWriteReport&) = delete;

    // The innermost report of this thread, or null when failures are to be logged.
    static EcoWriteReport* current();

    // Records a failure: what failed, with its path and the reason. The first one stays.
    void fail(const QString& text);
    bool failed() const { return !m_text.isEmpty(); }
    // The first failure's text; empty when none.
    const QString& text() const { return m_text; }

private:
    EcoWriteReport* const m_outer;
    QString m_text;
};
