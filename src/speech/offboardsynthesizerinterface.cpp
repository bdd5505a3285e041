#include "speech/offboardsynthesizerinterface.h"

OffboardSynthesizerInterface::OffboardSynthesizerInterface(QObject* parent)
    : QObject(parent)
{
}

OffboardSynthesizerInterface::~OffboardSynthesizerInterface() = default;
