/*
 * Finds phone numbers by running libphonenumber's matcher over the whole text once per region,
 * turning its byte offsets back into QString positions and merging the hits into one sorted list.
 */
#include "platform/text/Phones.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>

namespace kestrove::platform {

std::vector<PhoneMatch> findPhoneNumbers(const QString& text, const QStringList& regions)
{
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;

    const QByteArray utf8 = text.toUtf8();
    const std::string line(utf8.constData(), size_t(utf8.size()));
    // The matcher counts in UTF-8 bytes; the callers count in UTF-16 units.
    const auto units = [&utf8](int bytes) { return QString::fromUtf8(utf8.constData(), bytes).size(); };

    std::vector<PhoneMatch> found;
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    for (const QString& region : regions) {
        PhoneNumberMatcher matcher(util, line, region.toStdString(), PhoneNumberMatcher::VALID, 100);
        PhoneNumberMatch match;
        while (matcher.HasNext() && matcher.Next(&match)) {
            // With "ü " before the number, the match starts at byte 3 (two for the letter, one for
            // the space) but at unit 2.
            const qsizetype start = units(match.start());
            const PhoneMatch hit{start, units(match.start() + match.length()) - start};
            // A number written with its country code can match under several regions. Only hits
            // with equal start and length are merged.
            if (std::find(found.begin(), found.end(), hit) == found.end()) found.push_back(hit);
        }
    }
    std::sort(found.begin(), found.end(), [](const PhoneMatch& a, const PhoneMatch& b) { return a.start < b.start; });
    return found;
}

} // namespace kestrove::platform
