#pragma once

#include "core/kovcore_export.h"

#include <QDebug>
#include <QMetaType>

// Quality of a radio signal as the connectivity service reports it.
// A value: copied freely, owned by whoever holds it, usable from any thread.
class KOVCORE_EXPORT SignalQuality
{
public:
    enum SignalStrength : int {
        SignalStrengthUnknown = -1,
        SignalStrengthNone = 0,
        SignalStrengthLowest = 1,
        SignalStrengthNotDetectable = 99
    };

    SignalQuality() = default;
    SignalQuality(SignalStrength strength, int errorRate);

    SignalStrength strength() const { return m_strength; }
    int errorRate() const { return m_errorRate; }

    // No signal at all.
    bool isInvalid() const;
    // Strength 1 or less (unknown included) or not detectable, or any errors.
    bool isTooLowOrUnknown() const;

    bool operator==(const SignalQuality& other) const;
    bool operator!=(const SignalQuality& other) const { return !(*this == other); }

private:
    SignalStrength m_strength = SignalStrengthUnknown;
    int m_errorRate = -1;
};

Q_DECLARE_METATYPE(SignalQuality)

KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const SignalQuality& quality);
inline QDebug operator<<(QDebug&& debug, const SignalQuality& quality)
{
    debug << quality;
    return std::move(debug);
}
