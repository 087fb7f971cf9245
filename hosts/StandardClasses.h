#pragma once
// The maker's standard classes that the developer library creates by ProgID:
//   "prelaStdC10.cUtil"           utility: the user's temporary folder, cutting a text's end
//   "prelaStdC10.cProgress"       a progress window on the platform's UI
//   "prelaStdC10.cLegalHolidays"  the German nationwide legal holidays of a year
// (ProgIDs are matched without regard to case.)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"
#include "platform/ui/Ui.h"

namespace kx::hosts {

class StdUtil : public kx::automation::Object {
  public:
    const kx::automation::ClassInfo& classInfo() const override;
    // The user's private temporary folder, ending in "\".
    std::string GetTempPath();
    // Removes strEnd from the end of strText when the text ends with it.
    void CutRight(std::string& strText, const std::string& strEnd);
};

class StdProgress : public kx::automation::Object {
  public:
    const kx::automation::ClassInfo& classInfo() const override;
    void Show(const std::string& strCaption, bool blnShowTopMost);
    void Info(const std::string& strInfo);
    double max() const { return max_; }
    void setMax(double value);
    double Progress() const { return value_; }
    void setProgress(double value);

  private:
    std::unique_ptr<kx::ui::ProgressWindow> window_;
    double max_ = 100;
    double value_ = 0;
};

class StdLegalHolidays : public kx::automation::Object {
  public:
    const kx::automation::ClassInfo& classInfo() const override;
    // Fills the calendar with the holidays of that year (replacing what it held), in date order.
    void Eintragen(int32_t& lngYear);
    int32_t Count() const { return static_cast<int32_t>(days_.size()); }
    // The date and name of holiday lngIndex (1 to Count); 9 outside that range.
    kx::automation::Date Day(int32_t& lngIndex) const;
    std::string Description(int32_t& lngIndex) const;

    // Easter Sunday of a Gregorian year, as an automation date.
    static double easterSunday(int32_t year);

  private:
    struct Holiday {
        double date;
        std::string name;
    };
    const Holiday& at(int32_t index) const;
    std::vector<Holiday> days_;
};

}  // namespace kx::hosts
