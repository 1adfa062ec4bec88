# The capture screen and its hand-over to stitching and the preview.
set(_c ${CMAKE_CURRENT_SOURCE_DIR})
add_library(app_capture STATIC
  ${_c}/RVCaptureViewController.h ${_c}/RVCaptureViewController.cpp
  ${CMAKE_SOURCE_DIR}/resources/ui/RVCaptureViewController.ui)
set_target_properties(app_capture PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/ui)
target_include_directories(app_capture PUBLIC ${_c})
target_link_libraries(app_capture PUBLIC app_widgets app_camera app_stitching app_preview app_adwhirl
                      plat_sensors plat_media plat_ui plat_foundation)
