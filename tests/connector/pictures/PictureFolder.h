#pragma once
// A CRM database and a picture folder with a picture object initialised on it (short type name
// "kurz", long type name "lang" from the demo settings row).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "connector/data/cDBIni.h"
#include "connector/documents/cPicObj.h"
#include "platform/os/TempFolder.h"
#include "support/CrmDatabase.h"

namespace kx::connector::test {

class PictureFolder : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        std::filesystem::create_directories(picDir());
        pic_ = initialised();
    }

    kx::automation::Ptr<cPicObj> initialised() {
        auto pic = kx::automation::make<cPicObj>();
        std::string path = (dir_ / "kx").string() + "/";
        kx::automation::Ptr<cDBIni> ini;
        kx::automation::ObjectPtr dialog;
        pic->Init(connect(), path, ini, dialog);
        return pic;
    }

    std::filesystem::path picDir() const { return dir_ / "pic.obj"; }
    // The picture folder in the Windows form callers give (backslashes, trailing separator).
    std::string picFolder() const {
        std::string s = picDir().string() + "\\";
        for (char& c : s)
            if (c == '/') c = '\\';
        return s;
    }

    // Writes a file below the picture folder (relative name) with `content`.
    std::string put(const std::string& relative, const std::string& content = "x") const {
        const auto path = picDir() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    static std::string contentOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < pic_->ListCount(); ++i) out.push_back(pic_->list(i));
        return out;
    }
    std::string log() const { return contentOf(os::tempFolder() + "PicObj.log"); }

    kx::automation::Ptr<cPicObj> pic_;
};

}  // namespace kx::connector::test
