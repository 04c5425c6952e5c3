#pragma once

// Sanitizer settings for a program that runs Qt WebEngine (quillmark itself, and the tests and
// tools that start WebEngine). Include it in exactly one source file of the program; the sanitizer reads these functions at start-up, and without a sanitizer
// nothing calls them.
//
// Chromium inside libQt6WebEngineCore frees some objects with a smaller sized delete than it
// allocated them with, and keeps font and other allocations for the life of the process. Two small
// blocks reached only from those are allocated through calloc by code without frame pointers, so
// their stacks end inside the sanitizer itself: calloc's leaks are left alone as well (nothing of
// ours allocates with calloc).

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:__interceptor_calloc\n";
}
