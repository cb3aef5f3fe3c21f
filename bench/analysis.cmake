# Open, draw and replot figures of the analysis window on large recorder logs.
add_executable(analysis_bench analysis_bench.cpp)
target_link_libraries(analysis_bench PRIVATE analysis)
nmea_reader_warnings(analysis_bench)
