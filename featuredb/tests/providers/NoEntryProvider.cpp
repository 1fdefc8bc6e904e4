// A provider library without the entry point: the lookup must skip it.
extern "C" __attribute__((visibility("default"))) int NotTheEntryPoint() {
    return 1;
}
