# The application executable.
add_executable(panorama ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(panorama PRIVATE app_screens plat_web)
add_dependencies(panorama bundle)
