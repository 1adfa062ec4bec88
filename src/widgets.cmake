# Settings of the build, and the shared screen widgets: artwork lookup, animation factory, progress overlay, title bar, button.
set(_w ${CMAKE_CURRENT_SOURCE_DIR})
add_library(app_widgets STATIC
  ${_w}/AppSettings.h ${_w}/AppSettings.cpp
  ${_w}/getUIImageByName.h ${_w}/getUIImageByName.cpp
  ${_w}/RVAnimation.h ${_w}/RVAnimation.cpp
  ${_w}/RVButton.h ${_w}/RVButton.cpp
  ${_w}/RVTitleView.h ${_w}/RVTitleView.cpp
  ${_w}/GroupedTableView.h
  ${_w}/PLVActivityIndicator.h ${_w}/PLVActivityIndicator.cpp)
target_include_directories(app_widgets PUBLIC ${_w})
target_link_libraries(app_widgets PUBLIC plat_ui plat_foundation)
add_dependencies(app_widgets bundle)
