// Built into every program of a sanitizer build (KV_ASAN): the options hold
// whoever starts the program, and the environment's own options still apply
// after them.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" KV_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}
