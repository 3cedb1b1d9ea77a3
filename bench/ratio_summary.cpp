#include "bench/ratio_summary.h"

#include <algorithm>

namespace bench {

void RatioSummary::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    const std::string& name = run.run_name.function_name;
    if (run.error_occurred) {
      failed_.insert(name);
      continue;
    }
    // With repetitions, each one is reported and then the aggregates: the median stands.
    bool wanted = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                    : run.repetitions <= 1;
    if (!wanted) continue;
    nanoseconds_[name] =
        run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
}

bool RatioSummary::Lookup(const std::string& name, double* ns) const {
  auto found = nanoseconds_.find(name);
  if (found == nanoseconds_.end() || failed_.count(name) != 0) return false;
  *ns = found->second;
  return true;
}

// Times of one figure, nanoseconds per request.
struct RatioSummary::Times {
  double handler = 0;
  double floor = 0;
  double platform = 0;
  double floor_and_platform = 0;
};

bool RatioSummary::Find(const std::string& name, Times* times) const {
  return Lookup(name + kHandlerSuffix, &times->handler) &&
         Lookup(name + kFloorSuffix, &times->floor) &&
         Lookup(name + kPlatformSuffix, &times->platform) &&
         Lookup(name + kFloorAndPlatformSuffix, &times->floor_and_platform);
}

bool RatioSummary::Failed(const std::string& name) const {
  for (const char* suffix :
       {kHandlerSuffix, kFloorSuffix, kPlatformSuffix, kFloorAndPlatformSuffix}) {
    if (failed_.count(name + suffix) != 0) return true;
  }
  return false;
}

namespace {

std::string Ratio(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Growth(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", value);
  return text;
}

constexpr const char kPlatformLabel[] = "  platform calls alone";
constexpr const char kTogetherLabel[] = "  against floor and platform calls together";

}  // namespace

bool RatioSummary::Lines(const std::vector<FigureRow>& figures,
                         const std::vector<GrowthRow>& growth,
                         std::vector<SummaryLine>* lines) const {
  bool complete = true;  // no benchmark failed
  for (const FigureRow& row : figures) {
    Times t;
    if (!Find(row.name, &t)) {
      if (Failed(row.name)) {
        lines->push_back({row.label, "failed", "-", "-"});
        complete = false;
      }
      continue;
    }
    lines->push_back({row.label, FormatDuration(t.handler), FormatDuration(t.floor),
                      Ratio(t.handler / t.floor)});
    lines->push_back({kPlatformLabel, FormatDuration(t.platform), "-", "-"});
    lines->push_back({kTogetherLabel, FormatDuration(t.handler),
                      FormatDuration(t.floor_and_platform),
                      Ratio(t.handler / t.floor_and_platform)});
  }
  for (const GrowthRow& row : growth) {
    Times small;
    Times large;
    if (!Find(row.small, &small) || !Find(row.large, &large)) continue;
    double handler = large.handler / small.handler;
    double floor = large.floor / small.floor;
    double together = large.floor_and_platform / small.floor_and_platform;
    lines->push_back({row.label, Growth(handler), Growth(floor), Ratio(handler / floor)});
    lines->push_back({kTogetherLabel, Growth(handler), Growth(together), Ratio(handler / together)});
  }
  return complete;
}

void WriteTabSeparated(std::FILE* out, const std::vector<SummaryLine>& lines) {
  for (const SummaryLine& line : lines) {
    std::fprintf(out, "%s\t%s\t%s\t%s\n", line.label.c_str(), line.figure.c_str(),
                 line.floor.c_str(), line.ratio.c_str());
  }
}

void WriteAligned(std::FILE* out, const std::vector<SummaryLine>& lines) {
  int width = 6;
  for (const SummaryLine& line : lines) width = std::max(width, static_cast<int>(line.label.size()));
  std::fprintf(out, "\n%-*s  %12s  %12s  %6s\n", width, "figure", "measured", "floor", "ratio");
  for (const SummaryLine& line : lines) {
    std::fprintf(out, "%-*s  %12s  %12s  %6s\n", width, line.label.c_str(), line.figure.c_str(),
                 line.floor.c_str(), line.ratio.c_str());
  }
}

std::string FormatDuration(double ns) {
  char text[32];
  if (ns < 1e3) {
    std::snprintf(text, sizeof text, "%.0f ns", ns);
  } else if (ns < 1e6) {
    std::snprintf(text, sizeof text, "%.3g us", ns / 1e3);
  } else if (ns < 1e9) {
    std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
  }
  return text;
}

}  // namespace bench
