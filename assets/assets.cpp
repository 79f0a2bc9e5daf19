// The pictures themselves are compiled in as Qt resources (see CMakeLists.txt).
