# Shared screen widgets: artwork lookup, animation factory, progress overlay, title bar, button.
add_library(app_widgets STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/getUIImageByName.h ${CMAKE_CURRENT_SOURCE_DIR}/getUIImageByName.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RVAnimation.h ${CMAKE_CURRENT_SOURCE_DIR}/RVAnimation.cpp)
target_include_directories(app_widgets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_widgets PUBLIC plat_ui plat_foundation)
add_dependencies(app_widgets bundle)
