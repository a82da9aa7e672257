# The program's own MCP endpoint is served over Qt's HTTP server.
find_package(Qt6 REQUIRED COMPONENTS HttpServer)
list(APPEND ZORVLINE_EXTRA_LIBS Qt6::HttpServer)
