#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrove::platform {

// A phone number found in a text: where it stands, in the text's UTF-16 units.
struct PhoneMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const PhoneMatch&, const PhoneMatch&) = default;
};

// The valid phone numbers of the text as numbering plans read them, for each region in turn
// ("TR", "US", "GB": two-letter region codes), in text order, each place once.
std::vector<PhoneMatch> findPhoneNumbers(const QString& text, const QStringList& regions);

} // namespace kestrove::platform
