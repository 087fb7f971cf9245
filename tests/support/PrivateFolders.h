#pragma once
// Every test program runs in folders of its own. Before the first test, the program makes one
// private folder under the temporary folder it was started with and points the environment at it:
//   HOME                  <root>/home (its XDG folders below it: .config, .local/share, .cache)
//   XDG_DOCUMENTS_DIR     <root>/home/Dokumente (the documents folder)
//   TMPDIR                <root>/tmp (so also the library's private temporary folder and its logs)
//   KX_CLASS_STORE        <root>/classes
// Deployment settings the user may have in the environment (the registry folder, ciphers, ODBC
// driver, open and print programs) are removed, so a test sees the built-in ones. Child processes
// (the client, scripts, schedulers) inherit all of this. The folder is removed when the program
// ends. Its name holds a blank and umlauts, as German users' folders do, so every path a test makes
// holds them too.
#include <string>

namespace kx::test {

// The private folder of this test program (made by usePrivateFolders).
const std::string& privateRoot();

// Makes the private folder and points the environment at it; done once per process, before any
// test runs (the test programs' main does it); the folder is removed at exit, unless
// KX_KEEP_TEST_FOLDERS is set. A test program started by another one keeps its parent's folders.
void usePrivateFolders();

}  // namespace kx::test
