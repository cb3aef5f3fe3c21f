# Analysis: the CSV reader and chart pieces without a window, then the window
# itself, offscreen.
add_executable(analysis_test analysis_csv_test.cpp analysis_chart_test.cpp)
target_link_libraries(analysis_test PRIVATE analysis GTest::gtest_main)
nmea_reader_warnings(analysis_test)
gtest_discover_tests(analysis_test DISCOVERY_MODE PRE_TEST)

nmea_gui_test(analysis_window_test analysis_window_test.cpp)
target_link_libraries(analysis_window_test PRIVATE analysis)
