// Routines of every shape C++ names: operators, a call and a conversion
// operator, a constructor and a destructor, a template instance, a lambda,
// a routine in a namespace, and standard routines inlined into one of ours.
// Each kept out of line where the debug information must give it code.
#include <algorithm>
#include <bit>

#define KEEP __attribute__((noinline))

struct Point {
    int x, y;
    KEEP Point(int across, int down);
    KEEP ~Point();
    KEEP Point operator+(const Point& other) const;
    KEEP explicit operator long() const;
};

// Where a destroyed point leaves its trace, so that the destructor has work.
volatile int last_destroyed;

Point::Point(int across, int down) : x(across * 3 - down), y(down ^ across) {}

Point::~Point() { last_destroyed = x * 7 + y; }

Point Point::operator+(const Point& other) const { return Point(x + other.x, y - other.y); }

Point::operator long() const { return static_cast<long>(x) * 1000 + y; }

KEEP bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y * 3 == b.y * 3; }

struct Scale {
    int by;
    KEEP int operator()(int value) const { return value * by + (value >> 2); }
};

template <typename VALUE>
KEEP VALUE twice(VALUE value) {
    return value + value / 3 + value;
}

namespace geo {

// Standard routines inlined here, one inside another.
KEEP int area(const Point& corner) {
    return std::clamp(corner.x * corner.y, -corner.x, 1000) + static_cast<int>(std::bit_width(static_cast<unsigned>(corner.x)));
}

}  // namespace geo

template <typename STEP>
KEEP int apply(int times, STEP step) {
    int value = times;
    for (int i = 0; i < times; ++i) value = step(value, i);
    return value;
}

int main(int argc, char**) {
    const Point a(argc, argc + 1);
    const Point b(argc * 2, 5);
    const Point sum = a + b;
    const Scale scale{argc + 2};
    const int stepped = apply(argc + 4, [argc](int value, int i) KEEP { return (value ^ i) * argc + (value >> 3); });
    const long converted = static_cast<long>(sum);
    return (sum == a ? 1 : 0) + scale(argc) + twice(argc) + geo::area(b) + stepped + static_cast<int>(converted & 7);
}
