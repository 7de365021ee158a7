-- 1.0.1: resend window raised
return { resend = 3 }
