#pragma once
// Include in exactly one source file of a test program that draws text through the imaging layer.
//
// Fontconfig, reached through Pango when text is measured or drawn, keeps its font patterns in
// process-wide caches that it never frees; the leak checker would report them at exit although
// their size does not grow with use. Only those allocations are exempt.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
