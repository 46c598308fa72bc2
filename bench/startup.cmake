# Start-up against a bare Qt window of the same size (bench_startup), on every system.
quillfern_add_bench(bench_startup bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE quillfern_app)
target_compile_definitions(bench_startup PRIVATE QUILLFERN_APP_DIR="$<TARGET_FILE_DIR:quillfern>")
add_dependencies(bench_startup quillfern)
# The yardstick links Qt Widgets only (window_geometry needs nothing more than QtCore).
quillfern_add_bench(bench_bare_window bench_bare_window.cpp ${PROJECT_SOURCE_DIR}/src/common/window_geometry.cpp)
target_include_directories(bench_bare_window PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(bench_bare_window PRIVATE Qt6::Widgets)
add_dependencies(bench_startup bench_bare_window)
if(WIN32)
    target_link_libraries(bench_startup PRIVATE psapi)
    target_link_libraries(bench_bare_window PRIVATE psapi)
endif()
