#pragma once

/// \file
/// \brief Radio signal quality.
/// \ingroup kov_core

#include "core/kovcore_export.h"

#include <QDebug>
#include <QMetaType>

/// Quality of a radio signal as the connectivity service reports it.
/// A value: copied freely, owned by whoever holds it, usable from any thread.
/// \ingroup kov_core
class KOVCORE_EXPORT SignalQuality
{
public:
    /// Signal strength levels as the connectivity service reports them.
    enum SignalStrength : int {
        SignalStrengthUnknown = -1, ///< Not known (the default).
        SignalStrengthNone = 0, ///< No signal.
        SignalStrengthLowest = 1, ///< The lowest strength.
        SignalStrengthNotDetectable = 99 ///< Not detectable.
    };

    /// Unknown strength, error rate -1.
    SignalQuality() = default;
    /// A quality of the given strength and error rate.
    SignalQuality(SignalStrength strength, int errorRate);

    /// The signal strength.
    SignalStrength strength() const { return m_strength; }
    /// The error rate (-1 when unknown, 0 for none).
    int errorRate() const { return m_errorRate; }

    /// No signal at all.
    bool isInvalid() const;
    /// Strength 1 or less (unknown included) or not detectable, or any errors.
    bool isTooLowOrUnknown() const;

    /// Equal in strength and error rate.
    bool operator==(const SignalQuality& other) const;
    /// Different in strength or error rate.
    bool operator!=(const SignalQuality& other) const { return !(*this == other); }

private:
    SignalStrength m_strength = SignalStrengthUnknown;
    int m_errorRate = -1;
};

Q_DECLARE_METATYPE(SignalQuality)

/// Writes the strength and error rate to a debug stream.
KOVCORE_EXPORT QDebug& operator<<(QDebug& debug, const SignalQuality& quality);
/// Writes the quality to a temporary debug stream (`qDebug() << quality`).
inline QDebug operator<<(QDebug&& debug, const SignalQuality& quality)
{
    debug << quality;
    return std::move(debug);
}
