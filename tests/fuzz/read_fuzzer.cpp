// Reading whole numbers as the dialogue does (read_sint; stop on a code;
// readln_end, which after an end of input is the dialogue's last wait), from
// a channel whose refill hands out the fuzzer's bytes in chunks of the
// fuzzer's sizes. An end of input is not kept (only the readln_end right
// behind a number it ended takes it as the line's end), so reading goes on
// while chunks are left. Every value, code, end of input, read position and count
// of OS reads is held against the plain model, and every token's conversion
// against the model's value and refused position.
//
// Input layout (FuzzedDataProvider): from the back, the byte that fills the
// buffer behind the delivered bytes, then per chunk a size 0..256 (0: the end
// of input) or 257 (a failed read); from the front, the chunks' bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "console/inoutres.hpp"
#include "console/read.hpp"
#include "console/textrec.hpp"
#include "console/val.hpp"
#include "fake_channel.hpp"
#include "reference.hpp"

using namespace console;

namespace {

// The current input's chunks, still to come and all of them. Owned by the
// run: memory that outlives a run makes libFuzzer look for leaks every time.
std::deque<fuzzref::Chunk>* feed = nullptr;
const std::deque<fuzzref::Chunk>* input = nullptr;
std::size_t os_reads = 0;
char stale = 0;  // fills the buffer behind what a refill delivered
std::string describe(const std::deque<fuzzref::Chunk>& chunks);

[[noreturn]] void mismatch(const std::string& what, long long expected, long long got) {
    std::fprintf(stderr, "read_fuzzer: %s: expected %lld, got %lld\ninput chunks: %s\n", what.c_str(),
                 expected, got, describe(*input).c_str());
    std::abort();
}

// The label is built only for a mismatch: checks run many times per input.
void expect(const char* what, long long expected, long long got, const char* more = "") {
    if (expected != got) mismatch(std::string(what) + more, expected, got);
}

// The channel's refill: one OS read, taking the next chunk as it comes.
void fake_read(TEXTREC& t) {
    // Refills come only when every byte of the last one has been taken.
    expect("refill with unread bytes: BUFPOS", t.BUFEND, t.BUFPOS);
    ++os_reads;
    fuzzref::Chunk chunk;
    if (!feed->empty()) {
        chunk = std::move(feed->front());
        feed->pop_front();
    }
    std::memset(t.BUFPTR, stale, static_cast<std::size_t>(t.BUFSIZE));
    std::memcpy(t.BUFPTR, chunk.bytes.data(), chunk.bytes.size());
    t.BUFEND = static_cast<std::int32_t>(chunk.bytes.size());
    t.BUFPOS = 0;
    if (chunk.fails) INOUTRES = fuzzref::READ_FAILURE_CODE;
}

std::string describe(const std::deque<fuzzref::Chunk>& chunks) {
    std::string text;
    for (const auto& c : chunks) {
        if (c.fails) {
            text += "[read fails]";
            continue;
        }
        text += "[";
        for (unsigned char b : c.bytes) {
            char hex[5];
            if (b >= 33 && b < 127 && b != '[' && b != ']' && b != '\\') {
                text += static_cast<char>(b);
            } else {
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                text += hex;
            }
        }
        text += "]";
    }
    return text;
}

TEXTREC channel;

void open_channel() { fuzzref::open_fake_channel(channel, 0, FMINPUT, fake_read, nullptr); }

void expect_same_state(const char* after, const fuzzref::Reader& model) {
    expect(after, model.code, INOUTRES, ": INOUTRES");
    expect(after, static_cast<long long>(model.os_reads), static_cast<long long>(os_reads), ": OS reads");
    expect(after, static_cast<long long>(model.bytes.size()), channel.BUFEND, ": bytes in the buffer (BUFEND)");
    expect(after, static_cast<long long>(model.pos), channel.BUFPOS, ": read position (BUFPOS)");
}

// The conversion alone, position of the refused character included.
void check_conversion(const std::string& token) {
    STR255 counted;
    counted.append(token.data(), static_cast<int>(token.size()));
    std::int32_t code = -1;
    const std::int32_t value = val_sint(counted, code);
    const fuzzref::Number n = fuzzref::whole_number(token);
    expect("val_sint code of ", n.code, code, token.c_str());
    expect("val_sint value of ", n.value, value, token.c_str());
}

// Every run of bytes above 32 in a delivery, cut at 255, as a token of its own.
void check_conversions(const std::string& bytes) {
    std::size_t from = 0;
    while (from < bytes.size()) {
        if (static_cast<unsigned char>(bytes[from]) <= 32) {
            ++from;
            continue;
        }
        std::size_t to = from;
        while (to < bytes.size() && static_cast<unsigned char>(bytes[to]) > 32) ++to;
        check_conversion(bytes.substr(from, std::min<std::size_t>(to - from, 255)));
        from = to;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    stale = provider.ConsumeIntegral<char>();
    std::deque<fuzzref::Chunk> chunks;
    while (provider.remaining_bytes() > 0) {
        const int kind = provider.ConsumeIntegralInRange<int>(0, 257);
        if (kind == 257) chunks.push_back({true, {}});
        else chunks.push_back({false, provider.ConsumeBytesAsString(static_cast<std::size_t>(kind))});
    }
    std::deque<fuzzref::Chunk> to_come = chunks;
    input = &chunks;
    feed = &to_come;
    os_reads = 0;
    INOUTRES = 0;
    open_channel();
    fuzzref::Reader model(chunks);

    for (const auto& c : chunks) check_conversions(c.bytes);

    // Each round takes at least one byte or one chunk, or finds the end for good.
    const std::size_t rounds = size + 3;
    bool finishing = false;
    for (std::size_t round = 0; round < rounds; ++round) {
        std::int32_t value = -7;
        read_sint(channel, value);
        const std::int32_t expected = model.read_sint();
        expect("read_sint value", expected, value);
        expect_same_state("after read_sint", model);
        if (INOUTRES != 0) return 0;
        expect("input_ended", model.ended, input_ended(channel));
        readln_end(channel);
        model.readln_end();
        expect_same_state("after readln_end", model);
        if (INOUTRES != 0) return 0;
        // At the end for good (a Ctrl-Z mark, or no chunk left) one more round
        // must change nothing but, without a mark, read the OS once more.
        if (model.ended && (model.at_ctrl_z() || !model.chunks_left())) {
            if (finishing) return 0;
            finishing = true;
        }
    }
    mismatch("rounds of reading that found no end", static_cast<long long>(rounds), static_cast<long long>(rounds + 1));
}
