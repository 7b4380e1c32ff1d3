// Class mode's message readers on any bytes: the first byte picks the reader (text, result,
// presence), the rest is the payload. A message the reader takes is within its limits and,
// written again, reads back as the same message.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/classmode/ClassMessage.h"

namespace {

using namespace net::classmode;

std::size_t codePoints(const QString& text) {
    return static_cast<std::size_t>(text.toUcs4().size());
}

template <typename Message, typename Decode, typename Encode, typename Check>
void roundTrip(const QByteArray& payload, Decode decode, Encode encode, Check check) {
    const Decoded<Message> first = decode(payload);
    // A decode must yield exactly one of a message or a non-empty refusal; having both, or
    // neither, aborts.
    if (first.message.has_value() == !first.refusal.isEmpty()) std::abort();
    // A refused payload ends the run here, so limits and the round trip are checked only on
    // messages the reader takes.
    if (!first) return;
    check(*first.message);
    // The taken message is encoded and decoded again; it must be accepted and compare equal to the
    // first.
    const Decoded<Message> again = decode(encode(*first.message));
    if (!again || !(*again.message == *first.message)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Empty input has no selector byte; with size at least one, size - 1 below cannot wrap.
    if (size == 0) return 0;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The selector byte modulo 3 picks the reader: for example 4 gives 1, the result reader, and 5
    // gives 2, the presence reader.
    switch (data[0] % 3) {
        case 0:
            roundTrip<ClassText>(payload, &decodeText, &encodeText, [](const ClassText& text) {
                if (codePoints(text.text) > kMaxTextCharacters || text.id.isEmpty()) std::abort();
                if (text.keying && text.keying->spacingWpm > text.keying->wpm) std::abort();
            });
            break;
        case 1:
            roundTrip<LearnerResult>(
                payload, &decodeResult, &encodeResult, [](const LearnerResult& result) {
                    if (codePoints(result.copy) > kMaxTextCharacters) std::abort();
                    if (codePoints(result.name) > kMaxNameCharacters) std::abort();
                    // The sum is taken in 64 bits so that three large counts cannot overflow
                    // before being compared.
                    if (std::int64_t{result.correct} + result.wrong + result.missed !=
                        result.sentChars)
                        std::abort();
                    // Written negated so that a NaN accuracy also aborts.
                    if (!(result.accuracy >= 0 && result.accuracy <= 1)) std::abort();
                });
            break;
        default:
            roundTrip<Presence>(payload, &decodePresence, &encodePresence,
                                [](const Presence& presence) {
                                    if (codePoints(presence.name) > kMaxNameCharacters)
                                        std::abort();
                                });
            break;
    }
    return 0;
}
