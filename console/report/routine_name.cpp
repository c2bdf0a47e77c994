#include "console/report/routine_name.hpp"

namespace console {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A <length><identifier> at p; moves p behind it.
bool source_name(const char*& p, const char*& name, int& length) {
    if (!is_digit(*p)) return false;
    length = 0;
    while (is_digit(*p)) length = length * 10 + (*p++ - '0');
    for (int i = 0; i < length; ++i)
        if (p[i] == '\0') return false;
    name = p;
    p += length;
    return true;
}

// Passes over a template argument list "I ... E", nested lists, nested names
// and literals included; false when it does not end.
bool skip_template_arguments(const char*& p) {
    int depth = 0;
    do {
        const char c = *p;
        if (c == '\0') return false;
        if (is_digit(c)) {
            const char* name;
            int length;
            if (!source_name(p, name, length)) return false;
            continue;
        }
        if (c == 'S' || c == 'T') {  // St, Sa, ...; or a reference S<id>_, T<id>_
            ++p;
            if (*p >= 'a' && *p <= 'z') {
                ++p;
                continue;
            }
            while (is_digit(*p) || (*p >= 'A' && *p <= 'Z')) ++p;
            if (*p != '_') return false;
            ++p;
            continue;
        }
        if (c == 'L') {  // a literal: a type and a value, up to its E
            while (*p != '\0' && *p != 'E') ++p;
            if (*p == '\0') return false;
            ++p;
            continue;
        }
        if (c == 'I' || c == 'N' || c == 'X') ++depth;
        if (c == 'E') --depth;
        ++p;
    } while (depth > 0);
    return true;
}

// The last identifier of an Itanium-mangled name after "_Z", or false.
bool last_identifier(const char* p, const char*& name, int& length, bool& destructor) {
    destructor = false;
    if (*p == 'L') ++p;  // internal linkage
    if (*p != 'N') return source_name(p, name, length);
    ++p;
    while (*p == 'r' || *p == 'V' || *p == 'K' || *p == 'R' || *p == 'O') ++p;
    bool found = false;
    while (*p != '\0' && *p != 'E') {
        if (is_digit(*p)) {
            if (!source_name(p, name, length)) return false;
            found = true;
        } else if (p[0] == 'S' && p[1] == 't') {
            p += 2;
        } else if (*p == 'S') {
            while (*p != '\0' && *p != '_') ++p;
            if (*p == '_') ++p;
        } else if ((p[0] == 'C' || p[0] == 'D') && p[1] != '\0') {
            destructor = p[0] == 'D';  // a constructor keeps its class's name
            p += 2;
        } else if (*p == 'L') {
            ++p;
        } else if (*p == 'I') {
            if (!skip_template_arguments(p)) return false;
        } else {
            break;
        }
    }
    return found;
}

}  // namespace

void routine_name(const char* recorded, STR255& name) {
    name.length = 0;
    const char* identifier = nullptr;
    int length = 0;
    bool destructor = false;
    if (recorded[0] == '_' && recorded[1] == 'Z' &&
        last_identifier(recorded + 2, identifier, length, destructor)) {
        if (destructor) name.append("~");
        name.append(identifier, length);
        return;
    }
    name.append(recorded);
}

}  // namespace console
