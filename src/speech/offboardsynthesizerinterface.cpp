/*
 * Supplies the out-of-line members of the synthesiser interface; the base hook ignores every id
 * passed in.
 */
#include "speech/offboardsynthesizerinterface.h"

OffboardSynthesizerInterface::OffboardSynthesizerInterface(QObject* parent)
    : QObject(parent)
{
}

OffboardSynthesizerInterface::~OffboardSynthesizerInterface() = default;

void OffboardSynthesizerInterface::virtual_hook(int id, void* data)
{
    Q_UNUSED(id)
    Q_UNUSED(data)
}
