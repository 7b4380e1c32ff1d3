# The rhythm probe: measures the heard rhythm of the sound output against the timeline.
add_executable(rhythm_probe ${CMAKE_CURRENT_LIST_DIR}/rhythm_probe.cpp)
# By default it drives the program's own main window, offscreen.
target_link_libraries(rhythm_probe PRIVATE dravelkine_audio_measure dravelkine_ui PkgConfig::PULSE
  PkgConfig::PULSE_SIMPLE)
