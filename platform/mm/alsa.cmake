# platform_mm talks to the sound card through ALSA.
find_package(ALSA REQUIRED)
target_link_libraries(platform_mm PUBLIC ALSA::ALSA)
