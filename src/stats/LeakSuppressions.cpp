// Built into sanitized programs that draw the picture. The fonts the
// plotting library's text goes through stay loaded, by fontconfig's design,
// until the process ends; LeakSanitizer would call that a leak and fail the
// run. Only that library is named: a leak of ours is still reported.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
