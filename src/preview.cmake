# The preview screen: zoom, crop and save of the finished panorama, with its crop overlay,
# tap-detecting image view and progress bar.
set(_p ${CMAKE_CURRENT_SOURCE_DIR})
add_library(app_preview STATIC
  ${_p}/PreviewViewController.h ${_p}/PreviewViewController.cpp
  ${_p}/ClipMaskView.h ${_p}/ClipMaskView.cpp
  ${_p}/ClipControlButton.h ${_p}/ClipControlButton.cpp
  ${_p}/TapDetectingImageView.h ${_p}/TapDetectingImageView.cpp
  ${_p}/MWCustomProgressView.h ${_p}/MWCustomProgressView.cpp
  ${CMAKE_SOURCE_DIR}/resources/ui/PreviewViewController.ui)
set_target_properties(app_preview PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/ui)
# The generated outlet class is visible to users of the library (the screen's tests read it).
target_include_directories(app_preview PUBLIC ${_p} ${CMAKE_CURRENT_BINARY_DIR}/app_preview_autogen/include)
target_link_libraries(app_preview PUBLIC app_widgets app_share plat_ui plat_media plat_foundation)
