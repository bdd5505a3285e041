#include "speech/nuance/nlu/private/ecowritereport_p.h"

namespace {

// A plain pointer: nothing to destroy when the thread ends.
thread_local EcoWriteReport* innermost = nullptr;

} // namespace

EcoWriteReport::EcoWriteReport()
    : m_outer(innermost)
{
    innermost = this;
}

EcoWriteReport::~EcoWriteReport()
{
    innermost = m_outer;
}

EcoWriteReport* EcoWriteReport::current()
{
    return innermost;
}

void EcoWriteReport::fail(const QString& text)
{
    if (m_text.isEmpty())
        m_text = text;
}
