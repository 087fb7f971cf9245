#pragma once
// Blob: the session's facade for documents stored in table BLOB. A document row belongs to an
// activity (strLinkTable "AKT") or to an archive entry (strLinkTable "Archiv", documents of kind
// blobarchiv) through uidLINK_DSN.
//
// This build provides its construction and Init: the connection string and the user object are
// kept for the document operations that follow. Creating one opens no connection and reads
// nothing.
#include <cstdint>
#include <string>

#include "connector/documents/BlobType.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cDAL;
class cUtil;

class Blob : public kx::automation::Object {
  public:
    using ObjectPtr = kx::automation::ObjectPtr;

    Blob();
    ~Blob() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // Keeps the connection string and the user object; opens nothing and raises nothing.
    void Init(const std::string& strConnect, ObjectPtr& oBenutzer);

    // --- C++ only -----------------------------------------------------------------------------------
    const std::string& connect() const { return connect_; }
    const ObjectPtr& user() const { return user_; }

  private:
    kx::automation::Ptr<cDAL> dal_;
    kx::automation::Ptr<cUtil> util_;
    std::string connect_;
    ObjectPtr user_;
};

}  // namespace kx::connector
