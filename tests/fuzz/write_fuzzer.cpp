// Output items and statement ends in the fuzzer's order, with its field widths
// and values, on a channel whose write-out is recorded. Held against the
// plain formatting and a model of the 256-byte buffer: while items are
// appended every write-out is one full block of 256 bytes; the bytes left in
// the buffer are exactly what no write-out has taken; all write-outs and the
// rest together are the reference text; a pending code stops every item.
//
// Input layout (FuzzedDataProvider): whether the channel is a character
// device, then operations until the input is used up.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/inoutres.hpp"
#include "console/textrec.hpp"
#include "console/write.hpp"
#include "fake_channel.hpp"
#include "reference.hpp"

using namespace console;

namespace {

constexpr std::int32_t BLOCK = 256;
constexpr std::uint16_t WRITE_FAILED = 101;

// What the channel's write-out saw. Owned by the run: memory that outlives a
// run makes libFuzzer look for leaks every time.
struct Recording {
    std::vector<std::string> write_outs;  // every write-out of the current operation
    std::string written;                  // all bytes written out so far, failed ones included
    bool fail_next_write_out = false;
    bool write_out_failed = false;  // in the current operation
    std::string trace;              // the operations so far, for the report of a mismatch
};
Recording* recording = nullptr;

[[noreturn]] void mismatch(const std::string& what) {
    std::fprintf(stderr, "write_fuzzer: %s\noperations: %s\n", what.c_str(), recording->trace.c_str());
    std::abort();
}

void expect(const std::string& what, long long expected, long long got) {
    if (expected != got)
        mismatch(what + ": expected " + std::to_string(expected) + ", got " + std::to_string(got));
}

// The channel's write-out, as FILEWRITEFUNC does it over an OS that takes all
// bytes, or, once asked to, refuses them: the bytes are gone either way.
void fake_write(TEXTREC& t) {
    Recording& r = *recording;
    if (t.BUFPOS < 0 || t.BUFPOS > t.BUFSIZE) mismatch("write-out of " + std::to_string(t.BUFPOS) + " bytes");
    if (t.BUFPOS == 0) return;
    const std::string block(t.BUFPTR, static_cast<std::size_t>(t.BUFPOS));
    r.write_outs.push_back(block);
    r.written += block;
    if (r.fail_next_write_out) {
        r.fail_next_write_out = false;
        r.write_out_failed = true;
        INOUTRES = WRITE_FAILED;
    }
    t.BUFPOS = 0;
}

TEXTREC channel;
TEXTREC other;  // a channel that is not open for output

void open_channel(TEXTREC& t, std::int32_t mode, bool device) {
    fuzzref::open_fake_channel(t, 1, mode, fake_write, device ? fake_write : nullptr);
}

// The model: all bytes the channel has taken, how many of them still wait in
// the buffer, and the pending code.
struct Model {
    std::string text;
    std::int64_t waiting = 0;
    std::uint16_t code = 0;

    // Appended bytes leave only as full blocks, and only when more must go in:
    // a non-empty append leaves 1 to 256 bytes waiting.
    void append(const std::string& bytes) {
        text += bytes;
        const std::int64_t total = waiting + static_cast<std::int64_t>(bytes.size());
        waiting = total <= BLOCK ? total : (total - 1) % BLOCK + 1;
    }
};

std::int32_t field_width(FuzzedDataProvider& p) {
    switch (p.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return 0;
        case 1: return p.ConsumeIntegralInRange<std::int32_t>(-3, 40);
        case 2: return p.ConsumeIntegralInRange<std::int32_t>(-1000, 1000);
        default: return p.ConsumeIntegral<std::int32_t>() % 5000;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool device = provider.ConsumeBool();
    INOUTRES = 0;
    Recording r;
    recording = &r;
    auto& [write_outs, written, fail_next_write_out, write_out_failed, trace] = r;
    trace = device ? "device;" : "no device;";
    open_channel(channel, FMOUTPUT, device);
    Model model;
    std::size_t verified = 0;  // written out and found equal to the reference text

    while (provider.remaining_bytes() > 0) {
        write_outs.clear();
        write_out_failed = false;
        const std::uint16_t code_before = INOUTRES;
        bool appends = false;   // the operation appends bytes (when no code is pending)
        bool flushes = false;   // the operation writes out what waits, whatever is left
        std::string what;
        // A whole number in its field, held against its decimal digits.
        const auto write_number = [&](const char* name, std::int32_t width, auto value,
                                      void (*write)(std::int32_t, TEXTREC&, decltype(value))) {
            what = std::string(name) + "(" + std::to_string(width) + ", " + std::to_string(value) + ")";
            r.trace += " " + what;
            write(width, channel, value);
            if (model.code == 0) model.append(fuzzref::in_field(width, std::to_string(value)));
            appends = true;
        };
        switch (provider.ConsumeIntegralInRange<int>(0, 7)) {
            case 0: {
                const std::int32_t width = field_width(provider);
                std::string chars = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<std::size_t>(1, 300));
                if (chars.empty()) chars.push_back('\0');  // the empty text: one NUL
                const std::int32_t high_index = static_cast<std::int32_t>(chars.size()) - 1;
                what = "write_chars(" + std::to_string(width) + ", " + std::to_string(chars.size()) + " chars)";
                trace += " " + what;
                write_chars(width, channel, chars.data(), high_index);
                if (model.code == 0) model.append(fuzzref::in_field(width, chars.substr(0, chars.find('\0'))));
                appends = true;
                break;
            }
            case 1: {
                const std::int32_t width = field_width(provider);
                write_number("write_sint", width, provider.ConsumeIntegral<std::int32_t>(), write_sint);
                break;
            }
            case 2: {
                const std::int32_t width = field_width(provider);
                write_number("write_uint", width, provider.ConsumeIntegral<std::uint32_t>(), write_uint);
                break;
            }
            case 3:
                what = "write_end";
                trace += " " + what;
                write_end(channel);
                flushes = device;  // with or without a pending code
                break;
            case 4:
                what = "writeln_end";
                trace += " " + what;
                writeln_end(channel);
                if (model.code == 0) model.append("\r\n");
                appends = true;
                flushes = device && model.code == 0;
                break;
            case 5:
                what = "FLUSH";
                trace += " " + what;
                FLUSH(channel);
                flushes = model.code == 0;
                break;
            case 6: {
                // Any item on a channel open for input or closed is refused and
                // appends nothing anywhere.
                const bool input = provider.ConsumeBool();
                open_channel(other, input ? FMINPUT : FMCLOSED, false);
                what = std::string("write_sint on a channel ") + (input ? "open for input" : "closed");
                trace += " " + what;
                write_sint(0, other, 1);
                expect("BUFPOS of the refused channel", 0, other.BUFPOS);
                if (model.code == 0) model.code = input ? 105 : 103;
                break;
            }
            default:
                what = "the next write-out fails";
                trace += " (" + what + ")";
                fail_next_write_out = true;
                break;
        }
        if (flushes) model.waiting = 0;

        // A failed write-out leaves 101 whatever was pending; the operation
        // still goes to its end.
        if (write_out_failed) model.code = WRITE_FAILED;
        expect("INOUTRES after " + what, model.code, INOUTRES);
        if (appends && code_before != 0) expect("write-outs of " + what + " with a code pending", 0, static_cast<long long>(write_outs.size()));
        for (std::size_t i = 0; i < write_outs.size(); ++i) {
            const bool last = i + 1 == write_outs.size();
            if (!(last && flushes)) expect("size of write-out " + std::to_string(i + 1) + " in " + what, BLOCK, static_cast<long long>(write_outs[i].size()));
        }
        expect("BUFPOS after " + what, model.waiting, channel.BUFPOS);
        expect("bytes taken after " + what, static_cast<long long>(model.text.size()),
               static_cast<long long>(written.size()) + channel.BUFPOS);
        // Only what this operation wrote out is new: the rest was compared before.
        if (written.size() > model.text.size() ||
            model.text.compare(verified, written.size() - verified, written, verified) != 0)
            mismatch("bytes written out after " + what + " differ from the reference text");
        verified = written.size();
        if (model.text.compare(written.size(), std::string::npos, channel.BUFFER,
                               static_cast<std::size_t>(channel.BUFPOS)) != 0)
            mismatch("bytes waiting after " + what + " differ from the reference text");
    }
    return 0;
}
