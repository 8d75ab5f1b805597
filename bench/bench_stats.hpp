#pragma once
// What every benchmark here prints: ours against a raw floor, measured in
// alternating rounds in one process, as the ratio's median, min and max.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_of(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return {};
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// Times of both sides, one pair a round; which side goes first alternates,
// so that a warm cache or a busy neighbour does not favour one side.
struct Pairs {
    std::vector<double> ours, floor, ratio;
};

inline Pairs alternate(int rounds, const std::function<double()>& ours,
                       const std::function<double()>& floor) {
    Pairs p;
    for (int r = 0; r < rounds; ++r) {
        double a = 0, b = 0;
        if (r % 2 == 0) {
            a = ours();
            b = floor();
        } else {
            b = floor();
            a = ours();
        }
        p.ours.push_back(a);
        p.floor.push_back(b);
        p.ratio.push_back(a / b);
    }
    return p;
}

// What a ratio's median is held to (the goals in docs/benchmarks-and-fuzzing.md).
struct Goal {
    enum class Kind { none, at_most, at_least };
    Kind kind = Kind::none;
    double value = 0;
};

inline Goal at_most(double value) { return {Goal::Kind::at_most, value}; }
inline Goal at_least(double value) { return {Goal::Kind::at_least, value}; }

// "goal <= 1.05: met", "goal >= 0.90: not met", or "no goal".
inline std::string verdict(double median, const Goal& goal) {
    if (goal.kind == Goal::Kind::none) return "no goal";
    const bool at_most = goal.kind == Goal::Kind::at_most;
    const bool met = at_most ? median <= goal.value : median >= goal.value;
    char text[64];
    std::snprintf(text, sizeof text, "goal %s %.2f: %s", at_most ? "<=" : ">=", goal.value,
                  met ? "met" : "not met");
    return text;
}

// One line: per-round times of each side (medians), ours/floor, and the
// median against its goal. With `as_speed` the ratio is floor time / our
// time: above 1 means we are faster.
inline void report(const std::string& name, const std::string& unit, double scale, const Pairs& p,
                   const Goal& goal, bool as_speed = false) {
    std::vector<double> ratios = p.ratio;
    if (as_speed)
        for (double& r : ratios) r = 1 / r;
    const std::string ratio_name = as_speed ? "speed ours/floor" : "time ours/floor";
    const Spread o = spread(p.ours), f = spread(p.floor), r = spread(ratios);
    std::printf(
        "%-34s ours %10.3f %s  floor %10.3f %s  %s median %.3f (min %.3f, max %.3f), %zu rounds; %s\n",
        name.c_str(), o.median * scale, unit.c_str(), f.median * scale, unit.c_str(), ratio_name.c_str(),
        r.median, r.min, r.max, p.ratio.size(), verdict(r.median, goal).c_str());
    std::fflush(stdout);
}

inline void report(const std::string& name, const std::string& unit, double scale, const Pairs& p,
                   bool as_speed = false) {
    report(name, unit, scale, p, Goal{}, as_speed);
}

inline int int_arg(int argc, char** argv, const std::string& name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return std::stoi(argv[i + 1]);
    return fallback;
}

}  // namespace bench
