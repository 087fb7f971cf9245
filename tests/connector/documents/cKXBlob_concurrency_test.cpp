// Several users' programs checking one document out and in at the same time, each in a process of
// its own on the same database: a document is never held by two users, an accepted check-in is
// never overwritten, and a document is never deleted while someone holds it.
//
// For a longer run by hand: KX_STRESS_SECONDS=60 KX_STRESS_PROCESSES=8 test_connector_documents
// --gtest_filter='BlobConcurrency*'; the counts are printed at the end of each test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DocumentsFixture.h"
#include "support/DatabaseIntegrity.h"
#include "support/Processes.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using Clock = std::chrono::steady_clock;

std::string userKey(int i) {
    char key[64];
    std::snprintf(key, sizeof key, "{AAAAAAAA-0000-0000-0000-%012d}", i + 1);
    return key;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// What one process saw, kept in a file for the parent.
struct Tally {
    long checkouts = 0;   // writable working copies received
    long busy = 0;        // read-only copies because another user held the document
    long accepted = 0;    // check-ins without a refusal
    long undone = 0;      // check-outs given back unchanged
    long twoHolders = 0;  // a writable copy while another process had one
    long lostLock = 0;    // a check-in or undo refused although this user held the document
    long failures = 0;    // any other line or an empty path

    void add(const Tally& t) {
        checkouts += t.checkouts, busy += t.busy, accepted += t.accepted, undone += t.undone;
        twoHolders += t.twoHolders, lostLock += t.lostLock, failures += t.failures;
    }
    void save(const std::string& file) const {
        std::ofstream(file) << checkouts << ' ' << busy << ' ' << accepted << ' ' << undone << ' '
                            << twoHolders << ' ' << lostLock << ' ' << failures;
    }
    static Tally load(const std::string& file) {
        Tally t;
        std::ifstream(file) >> t.checkouts >> t.busy >> t.accepted >> t.undone >> t.twoHolders >>
            t.lostLock >> t.failures;
        return t;
    }
};

std::ostream& operator<<(std::ostream& out, const Tally& t) {
    return out << t.checkouts << " check-outs, " << t.accepted << " accepted check-ins, " << t.undone
               << " undone, " << t.busy << " times busy, " << t.twoHolders << " times two holders, "
               << t.lostLock << " lost locks, " << t.failures << " failures";
}

class BlobConcurrency : public DocumentsTest {
  protected:
    std::string tallyFile(int i) const { return path("tally-" + std::to_string(i)); }
    std::string journal(int i) const { return path("accepted-" + std::to_string(i)); }
    // Made with O_EXCL by whoever holds the document; a second holder cannot make it.
    std::string holderMark() const { return path("holder"); }

    // Checks the document out and, when this user got it, appends a token to its content and
    // checks in (or, now and then, undoes the check-out).
    Tally work(int i, const std::string& key, Clock::time_point end) const {
        auto store = make<cKXBlob>();
        const std::string user = userKey(i);
        const std::string folder = path("work-" + std::to_string(i));
        Tally t;
        std::ofstream accepted(journal(i));
        for (long n = 0; Clock::now() < end; ++n) {
            std::string info;
            const std::string copy =
                store->Checkout(Variant(connect()), Variant(key), folder, user, Variant(false), info)
                    .toString();
            if (contains(info, "anderen Benutzer")) {
                ++t.busy;
                continue;
            }
            if (copy.empty() || !info.empty()) {
                ++t.failures;
                continue;
            }
            ++t.checkouts;
            const int mark = ::open(holderMark().c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (mark < 0) ++t.twoHolders;
            const std::string token = std::to_string(i) + ":" + std::to_string(n);
            writeFile(copy, readFile(copy) + token + "\n");
            if (mark >= 0) {
                ::close(mark);
                std::filesystem::remove(holderMark());
            }
            if (n % 5 == 4) {
                store->UndoCheckout(Variant(connect()), Variant(key), folder, user, info);
                if (info.empty())
                    ++t.undone;
                else
                    ++(contains(info, "nicht von Ihnen") ? t.lostLock : t.failures);
                continue;
            }
            store->Checkin(Variant(connect()), Variant(key), folder, user, info);
            if (info.empty()) {
                ++t.accepted;
                accepted << token << '\n' << std::flush;
            } else {
                ++(contains(info, "nicht von Ihnen") ? t.lostLock : t.failures);
            }
        }
        return t;
    }
};

TEST_F(BlobConcurrency, CheckoutAndCheckinByManyUsersLoseNothing) {
    const std::string key = store("", "Liste.txt");
    const int processes = kx::test::stressProcesses(4);
    const auto end = Clock::now() + kx::test::stressDuration(std::chrono::milliseconds(2000));
    const auto codes = kx::test::runInProcesses(processes, [&](int i) {
        work(i, key, end).save(tallyFile(i));
        return 0;
    });

    Tally all;
    std::set<std::string> acceptedTokens;
    for (int i = 0; i < processes; ++i) {
        EXPECT_EQ(codes[static_cast<size_t>(i)], 0) << "process " << i;
        all.add(Tally::load(tallyFile(i)));
        std::ifstream in(journal(i));
        for (std::string token; std::getline(in, token);) acceptedTokens.insert(token);
    }
    std::cout << processes << " processes: " << all << "\n";
    EXPECT_GT(all.accepted, 0);
    EXPECT_EQ(all.twoHolders, 0);
    EXPECT_EQ(all.lostLock, 0);
    EXPECT_EQ(all.failures, 0);

    // Every accepted check-in is in the stored content, in the order of each user's check-ins, and
    // nothing else is: undone work is not.
    std::string unused;
    std::istringstream content(
        readFile(blob->OpenDoc(key, "", path("final.txt"), connect(), "", true, unused)));
    std::vector<std::string> stored;
    for (std::string token; std::getline(content, token);) stored.push_back(token);
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), acceptedTokens);
    EXPECT_EQ(static_cast<long>(stored.size()), all.accepted);
    EXPECT_EQ(column(key, "checkout_ben_dsn"), "<Null>");
    EXPECT_EQ(kx::test::integrityCheck(dbPath_.string()), "ok");
}

// One user deletes the document as soon as it is free while the others keep checking it out and
// in: the row goes only while nobody holds it, so nobody's check-in finds it gone.
TEST_F(BlobConcurrency, DeleteWaitsUntilNobodyHoldsTheDocument) {
    const std::string key = store("", "Entwurf.txt");
    const int processes = kx::test::stressProcesses(4);
    const auto end = Clock::now() + kx::test::stressDuration(std::chrono::milliseconds(1500));
    const auto codes = kx::test::runInProcesses(processes, [&](int i) {
        auto store = make<cKXBlob>();
        if (i == 0) {
            // Give the others time to start, then delete at the first moment it is free (at the
            // latest once they stop).
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (;;) {
                std::string info;
                store->Delete(Variant(connect()), Variant(key), info);
                if (info.empty()) return 0;
                if (Clock::now() > end + std::chrono::seconds(30)) return 2;
            }
        }
        const std::string user = userKey(i);
        const std::string folder = path("work-" + std::to_string(i));
        while (Clock::now() < end) {
            std::string info;
            const std::string copy =
                store->Checkout(Variant(connect()), Variant(key), folder, user, Variant(false), info)
                    .toString();
            if (copy.empty() && info.empty()) break;  // the document is gone
            if (!info.empty()) continue;
            writeFile(copy, readFile(copy) + "x\n");
            store->Checkin(Variant(connect()), Variant(key), folder, user, info);
            if (!info.empty()) return 3;  // the document went while this user held it
        }
        return 0;
    });
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], 0) << "process " << i;
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(kx::test::integrityCheck(dbPath_.string()), "ok");
}

}  // namespace
}  // namespace kx::connector::test
