# The camera manager and the accelerometer filters.
add_library(app_camera STATIC
  ${CMAKE_CURRENT_LIST_DIR}/KTCamCaptureManager.h ${CMAKE_CURRENT_LIST_DIR}/KTCamCaptureManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccelerometerFilter.h ${CMAKE_CURRENT_LIST_DIR}/AccelerometerFilter.cpp)
target_include_directories(app_camera PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(app_camera PUBLIC plat_media plat_sensors plat_foundation)
