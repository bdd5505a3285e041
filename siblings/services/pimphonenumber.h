#pragma once

/// \file
/// One phone number of an address-book contact of the sibling services stand-in.
/// \ingroup kov_standins

#include "services/kovservices_export.h"

#include <QDebug>
#include <QMetaType>
#include <QString>

/// One phone number of an address-book contact, in our stand-in for libKovServices. Include as
/// "services/pimphonenumber.h". A plain value; safe to copy between threads.
///
/// A PC stand-in: not present on the head unit.
/// \ingroup kov_standins
class KOVSERVICES_EXPORT PimPhoneNumber
{
public:
    /// The phone's own number kinds; the values are those the context database keeps for a
    /// number's type (0 is a number the phone did not classify).
    enum Type { Unknown = 0, Other = 1, Work = 2, Home = 3, Mobile = 4, Fax = 5, Pager = 6 };

    PimPhoneNumber() = default;
    /// The number text with its kind (a Type).
    PimPhoneNumber(const QString& number, int type)
        : m_number(number), m_type(type) {}

    /// The number as the phone delivered it.
    QString number() const { return m_number; }
    /// Sets the number text.
    void setNumber(const QString& number) { m_number = number; }
    /// The number's kind, a Type.
    int type() const { return m_type; }
    /// Sets the kind.
    void setType(int type) { m_type = type; }

    /// Equal when text and kind are (the texts compared as they are).
    bool operator==(const PimPhoneNumber& other) const
    {
        return m_type == other.m_type && m_number == other.m_number;
    }
    /// The negation of operator==().
    bool operator!=(const PimPhoneNumber& other) const { return !(*this == other); }

    /// True when the two texts denote the same number: the dialled characters (digits, "+", "*",
    /// "#") agree once spaces, dashes, dots, brackets and slashes are left out. Texts without any
    /// such character never match.
    static bool comparePhoneNumbers(const QString& first, const QString& second);
    /// The dialled characters of a number text (what comparePhoneNumbers() compares).
    static QString normalized(const QString& number);

private:
    QString m_number;
    int m_type = Unknown;
};

Q_DECLARE_METATYPE(PimPhoneNumber)

/// Writes the number and its kind for the log.
KOVSERVICES_EXPORT QDebug operator<<(QDebug debug, const PimPhoneNumber& number);
