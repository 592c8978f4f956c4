# A throwaway FTP server for the tests, on 127.0.0.1 at a port the system gives it: no other
# process can take that port between choosing and binding.
#
#   ftp_server.py FOLDER [CERT KEY]
#
# Serves FOLDER with write access for "user"/"pass"; with CERT and KEY it offers explicit TLS.
# Once listening it prints its port on a line of its own. Then each line "home FOLDER" read on
# stdin serves FOLDER to the log-ins that follow and is answered "ok", so that one server serves
# a fresh folder to every test; it also takes back "refuse-tls". With TLS, "refuse-tls" makes the
# server answer AUTH with an error from then on, as someone on the way would, and
# "plain-passwords" answers how many passwords arrived outside TLS since the last "home". It ends
# when stdin closes, that is when the test program ends.
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.WARNING)

state = {'refuse_tls': False, 'plain_passwords': 0}

users = DummyAuthorizer()
users.add_user('user', 'pass', sys.argv[1], perm='elradfmwMT')

if len(sys.argv) > 3:
    from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler

    # pyftpdlib's data channel closes when the client starts the TLS handshake before the
    # transfer command, as libcurl does; the channel stays readable while that handshake runs.
    class DataChannel(TLS_DTPHandler):
        def readable(self):
            return self._ssl_accepting or super().readable()

    class Handler(TLS_FTPHandler):
        def ftp_AUTH(self, line):
            if state['refuse_tls']:
                self.respond('534 Request denied for policy reasons.')
            else:
                super().ftp_AUTH(line)

        def ftp_PASS(self, line):
            if not self._ssl_established:
                state['plain_passwords'] += 1
            super().ftp_PASS(line)

    Handler.certfile, Handler.keyfile = sys.argv[2], sys.argv[3]
    Handler.dtp_handler = DataChannel
else:
    from pyftpdlib.handlers import FTPHandler as Handler

Handler.authorizer = users
# A refused log-in is answered at once rather than after pyftpdlib's 3 s pause against guessing.
Handler.auth_failed_timeout = 0
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)


def commands():
    for line in sys.stdin:
        word, _, argument = line.rstrip('\n').partition(' ')
        if word == 'home' and os.path.isdir(argument):
            users.user_table['user']['home'] = os.path.realpath(argument)
            state['refuse_tls'] = False
            state['plain_passwords'] = 0
            print('ok', flush=True)
        elif word == 'refuse-tls':
            state['refuse_tls'] = True
            print('ok', flush=True)
        elif word == 'plain-passwords':
            print(state['plain_passwords'], flush=True)
        else:
            print('refused: ' + line.rstrip('\n'), flush=True)
    os._exit(0)


threading.Thread(target=commands, daemon=True).start()
server.serve_forever(handle_exit=False)
