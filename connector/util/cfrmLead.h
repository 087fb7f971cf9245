#pragma once
// cfrmLead: the hidden work form of picture shrinking. It holds two pictures: LEAD, the picture being
// prepared, and LEAD2, the work copy for the background of the stamp. It is never shown; cUtil makes
// one per ShrinkJPG call and hands it to ChangeBitmap.
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/imaging/Picture.h"

namespace kx::connector {

class cfrmLead : public kx::automation::Object {
  public:
    const kx::automation::ClassInfo& classInfo() const override;

    // The font of the stamp: the system's small sans-serif screen font, 8 points.
    static kx::imaging::Font stampFont() { return {"DejaVu Sans", 8}; }

    kx::imaging::Picture LEAD;
    kx::imaging::Picture LEAD2;
};

}  // namespace kx::connector
