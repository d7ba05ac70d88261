"""A throwaway RFC 3161 time-stamping authority on the loopback interface, for the signing test:
answers each POSTed time-stamp query through `openssl ts -reply` with the configuration in
FOLDER/tsa.cnf, and prints the port it listens on.   time-stamping-authority.py FOLDER"""
import http.server
import os
import subprocess
import sys

os.chdir(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with open("queries.log", "a") as log:
            log.write("query\n")
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile",
                                "/dev/stdin", "-out", "/dev/stdout"], input=query,
                               capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
